// Choice of the image that a basic material reflects: the feature's own
// reflection image, else the one the user's settings name, else the
// platform's built-in environment map. A setting that cannot be used, and
// an image that cannot be had, are told to the diagnostics as warnings,
// with what the choice did instead; the choice itself is the same whether
// anyone listens or not.
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "QORDiagnosticRules.h"
#include "QORDiagnostics.h"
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

namespace V = QORRmaVocabulary;

void Warn(const char* rule, const std::string& message, const std::string& subject, const std::string& cause = {}) {
  QORDiagnostics::Report(QORDiagnosticWarning(rule, message, subject, cause));
}

// An EnvImageType that is there but did not read as a number: the type
// stays at 0, so a path is used as written.
void SayTypeNotANumber(QORSettingRepository& repository, const QORUnicodeString& path) {
  QORUnicodeString text;
  if (FAILED(repository.ReadSetting(V::EnvImageTypeKey, text))) return;  // absent: nothing wrong
  Warn(QORDiagnosticRules::SettingNotANumber,
       repository.GetFilePath() + ": " + V::EnvImageTypeKey + " \"" + text.ToUTF8() +
           "\" is not a number (a whole number within int range); taken as 0" +
           (path.GetLengthInChar() > 0 ? std::string(": ") + V::EnvImagePathKey + " is used as written" : ""),
       repository.GetFilePath());
}

// Why the image of that name could not be had: the platform's own words
// when it gave any (taken out of the reasons collected since mark, where
// they would otherwise stand as the element's), else what the file is.
std::string WhyNoImage(size_t mark, const QORString& name) {
  std::string cause;
  for (const QORDiagnostic& reason : QORDiagnostics::TakeSince(mark))
    if (!reason.cause.empty()) cause = reason.cause;
  if (!cause.empty()) return cause;
  struct stat info {};
  return ::stat(name.CastToCharPtr(), &info) != 0 ? QORErrnoText(errno) : std::string("not a decodable image");
}

}  // namespace

QORTexturePixelImage* QORRmaImportServices::GetDefaultEnvironmentImage(const QORUnicodeString& reflectionImageLink) {
  // A feature that names its own reflection gets that one or none: falling
  // back to another image would show a reflection the material never had.
  if (reflectionImageLink.GetLengthInChar() > 0) {
    QORTexturePixelImage* linked = nullptr;
    TranslateZephImageFromURN(reflectionImageLink, linked);
    return linked;  // with the reference the translation gave it
  }

  QORString name(V::DefaultEnvironmentImage);
  bool fromSettings = false;
  const bool listening = QORDiagnostics::IsEnabled();
  std::string settingsFile;  // named in warnings about the settings

  // Read on every call, so that a change of the user's settings shows in the
  // next material built.
  QORSettingRepository* repository = QORSettingRepository::GetRepository(V::SettingsRepository, 0, 1, nullptr);
  if (repository) {
    QORUnicodeString path;
    int type = 0;
    repository->ReadSetting(V::EnvImagePathKey, path);
    const HRESULT typeRead = repository->ReadSetting(V::EnvImageTypeKey, type, 1);
    if (listening) {
      settingsFile = repository->GetFilePath();
      if (FAILED(typeRead)) SayTypeNotANumber(*repository, path);
    }
    if (path.GetLengthInChar() > 0) {
      if (type == kEnvImageAsWritten) {
        name = path.ConvertToChar();
        fromSettings = true;
      } else if (type == kEnvImageResolved) {
        QORUnicodeString* resolved = nullptr;
        QORGetRealPath(path, resolved, 0);
        // The platform hands the resolved path over to the caller.
        const std::unique_ptr<QORUnicodeString> realPath(resolved);
        if (realPath) {
          name = realPath->ConvertToChar();
        } else if (listening) {
          Warn(QORDiagnosticRules::EnvImagePathUnresolved,
               settingsFile + ": " + V::EnvImagePathKey + " " + path.ToUTF8() + " (" + V::EnvImageTypeKey +
                   " 1) does not resolve to a real path; the image " + name.str() + " is asked for instead",
               settingsFile);
        }
        fromSettings = true;
      } else if (listening) {
        Warn(QORDiagnosticRules::EnvImageTypeUnknown,
             settingsFile + ": " + V::EnvImageTypeKey + " " + std::to_string(type) + " is neither 0 nor 1; " +
                 V::EnvImagePathKey + " is ignored and the built-in environment map is used",
             settingsFile);
      }
    }
  }

  if (name.IsEmpty()) {
    if (listening)
      Warn(QORDiagnosticRules::EnvImageUnreadable,
           settingsFile + ": " + V::EnvImagePathKey + " resolves to an empty path; materials reflect no environment",
           settingsFile);
    return nullptr;
  }
  const size_t mark = listening ? QORDiagnostics::Count() : 0;

  // Images the settings name go through the platform's list of loaded
  // images, so every material shows the same object.
  if (fromSettings) {
    QORTexturePixelImage* image = QORTexturePixelImage::GetImage(name, QORReadOnly);
    if (!image && listening) {
      const std::string cause = WhyNoImage(mark, name);
      Warn(QORDiagnosticRules::EnvImageUnreadable,
           settingsFile + ": " + V::EnvImagePathKey + " " + name.str() + " cannot be read as an image (" + cause +
               "); materials reflect no environment",
           name.str(), cause);
    }
    return image;
  }

  // The readers hand out an image with one reference, for this call.
  QORRefPtr<QORPixelImage> pixels(QORPixelImage::CreateFromFile(name, QORReadOnly, 0));
  if (!pixels) pixels.reset(ReadJPEGPixelImage(name.CastToCharPtr(), QORReadOnly));
  if (!pixels) pixels.reset(ReadBMPPixelImage(name.CastToCharPtr(), QORReadOnly));
  if (!pixels) {
    if (listening) {
      QORDiagnostics::TakeSince(mark);
      const std::string folder = QORPixelImage::GetResourceDirectory().str();
      Warn(QORDiagnosticRules::EnvironmentMapMissing,
           "the default environment map " + name.str() + " is not in the resource folder " + folder +
               " as a readable image; materials reflect no environment",
           folder);
    }
    return nullptr;
  }

  // The caller receives the texture copy with one reference.
  return QORReferencePtr<QORTexturePixelImage>::Share(new QORTexturePixelImage(*pixels)).release();
}
