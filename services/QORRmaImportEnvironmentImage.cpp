// Choice of the image that a basic material reflects: the feature's own
// reflection image, else the one the user's settings name, else the
// platform's built-in environment map.
#include <memory>

#include "QORPixelImage.h"
#include "QORRefPtr.h"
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
    return linked;  // with the reference the translation gave it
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
        QORUnicodeString* resolved = nullptr;
        QORGetRealPath(path, resolved, 0);
        // The platform hands the resolved path over to the caller.
        const std::unique_ptr<QORUnicodeString> realPath(resolved);
        if (realPath) name = realPath->ConvertToChar();
        fromSettings = true;
      }
    }
  }

  if (name.IsEmpty()) return nullptr;

  // Images the settings name go through the platform's list of loaded
  // images, so every material shows the same object.
  if (fromSettings) return QORTexturePixelImage::GetImage(name, QORReadOnly);

  // The readers hand out an image with one reference, for this call.
  QORRefPtr<QORPixelImage> pixels(QORPixelImage::CreateFromFile(name, QORReadOnly, 0));
  if (!pixels) pixels.reset(ReadJPEGPixelImage(name.CastToCharPtr(), QORReadOnly));
  if (!pixels) pixels.reset(ReadBMPPixelImage(name.CastToCharPtr(), QORReadOnly));
  if (!pixels) return nullptr;

  // The caller receives the texture copy with one reference.
  return QORReferencePtr<QORTexturePixelImage>::Share(new QORTexturePixelImage(*pixels)).release();
}
