// Glow: a tinted emission modulated by a scrolling noise texture.
uniform float intensity;
uniform float speed;
uniform vec3 tint;
uniform sampler2D noiseMap;
uniform float time;

varying vec2 uv;

void main() {
  float noise = texture2D(noiseMap, uv + vec2(time * speed, 0.0)).r;
  gl_FragColor = vec4(tint * intensity * noise, 1.0);
}
