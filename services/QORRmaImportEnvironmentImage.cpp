// Choice of the image that a basic material reflects: the feature's own
// reflection image, else the one the user's settings name, else the
// platform's built-in environment map.
#include "QORPixelImage.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportVocabulary.h"
#include "QORSettingRepository.h"
#include "QORString.h"
#include "QORSystemServices.h"
#include "QORTexturePixelImage.h"

namespace {
constexpr int kEnvImageAsWritten = 0;
constexpr int kEnvImageResolved = 1;
}  // namespace

QORTexturePixelImage* QORRmaImportServices::GetDefaultEnvironmentImage(const QORUnicodeString& reflectionImageLink) {
  // A feature that names its own reflection gets that one or none: falling
  // back to another image would show a reflection the material never had.
  if (reflectionImageLink.GetLengthInChar() > 0) {
    QORTexturePixelImage* linked = nullptr;
    TranslateZephImageFromURN(reflectionImageLink, linked);
    return linked;
  }

  QORString name(QORRmaVocabulary::DefaultEnvironmentImage);
  bool fromSettings = false;

  // Read on every call, so that a change of the user's settings shows in the
  // next material built.
  QORSettingRepository* repository =
      QORSettingRepository::GetRepository(QORRmaVocabulary::SettingsRepository, 0, 1, nullptr);
  if (repository) {
    QORUnicodeString path;
    int type = 0;
    repository->ReadSetting(QORRmaVocabulary::EnvImagePathKey, path);
    repository->ReadSetting(QORRmaVocabulary::EnvImageTypeKey, type, 1);
    if (path.GetLengthInChar() > 0) {
      if (type == kEnvImageAsWritten) {
        name = path.ConvertToChar();
        fromSettings = true;
      } else if (type == kEnvImageResolved) {
        QORUnicodeString* realPath = nullptr;
        QORGetRealPath(path, realPath, 0);
        if (realPath) {
          name = realPath->ConvertToChar();
          delete realPath;
        }
        fromSettings = true;
      }
    }
  }

  if (name.IsEmpty()) return nullptr;

  // Images the settings name go through the platform's list of loaded
  // images, so every material shows the same object.
  if (fromSettings) return QORTexturePixelImage::GetImage(name, QORReadOnly);

  QORPixelImage* pixels = QORPixelImage::CreateFromFile(name, QORReadOnly, 0);
  if (!pixels) pixels = ReadJPEGPixelImage(name.CastToCharPtr(), QORReadOnly);
  if (!pixels) pixels = ReadBMPPixelImage(name.CastToCharPtr(), QORReadOnly);
  if (!pixels) return nullptr;

  QORTexturePixelImage* image = nullptr;
  try {
    image = new QORTexturePixelImage(*pixels);
  } catch (...) {
    pixels->Release();
    throw;
  }
  image->AddReference();
  pixels->Release();
  return image;
}
