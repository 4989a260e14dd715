// The material connections reader: the "MaterialId" and "QORMatConnection"
// children of an archive element, turned into materials and, for
// connections, occurrence multiplicities.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "QORDeleteListElements.h"
#include "QORDiagnosticRules.h"
#include "QORGraphicMaterial.h"
#include "QORLightXmlElementItf.h"
#include "QORMathTransformation.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportTrace.h"
#include "QORRmaImportVocabulary.h"
#include "QORRmaImportWhy.h"
#include "QORZephImportUtilities.h"
#include "QORZephLightServices.h"

namespace V = QORRmaVocabulary;

namespace {

constexpr int kMatrixSize = 12;

// What one connection element says: the material it applies, the
// occurrences it applies it to and its placement (linear part row by row,
// then the translation).
struct ConnectionValues {
  QORUnicodeString referenceIds;
  QORUnicodeString occurrenceIds;
  double matrix[kMatrixSize] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};
};

// Reads one "PLMRelation": its role and its ids joined by single blanks.
// Only a relation with both a role and ids changes the connection.
void ReadRelation(const QORLightXmlElementItf& relation, ConnectionValues& values) {
  QORUnicodeString role;
  QORUnicodeString ids;
  int idCount = 0;
  QORChildPosition position = relation.GetFirstChildPosition();
  while (position != 0) {
    const QORLightXmlElementItf* child = relation.GetNextChild(position);
    if (!child) continue;
    const QORUnicodeString tag = child->GetTagName();
    if (tag == V::RoleTag) {
      role = child->GetTextValue();
    } else if (tag == V::IdsTag) {
      QORChildPosition idPosition = child->GetFirstChildPosition();
      while (idPosition != 0) {
        const QORLightXmlElementItf* id = child->GetNextChild(idPosition);
        if (!id || id->GetTagName() != V::IdTag) continue;
        if (idCount++ > 0) ids.Append(" ");
        ids.Append(id->GetTextValue());
      }
    }
  }
  if (role.IsEmpty() || ids.IsEmpty()) return;
  if (role == V::ReferenceLinkRole) {
    values.referenceIds = ids;
  } else if (role == V::DressByLinkRole || role == V::MadeOfLinkRole) {
    values.occurrenceIds = ids;
  }
}

// The matrix value that tag names (0-based), or -1. Only the exact tags
// "V_Matrix_1" to "V_Matrix_12" count; "V_Matrix_01" does not.
int MatrixIndex(const QORUnicodeString& tag) {
  static const std::string prefix = V::MatrixTagPrefix;
  for (int k = 1; k <= kMatrixSize; ++k) {
    if (tag == (prefix + std::to_string(k)).c_str()) return k - 1;
  }
  return -1;
}

ConnectionValues ReadConnection(const QORLightXmlElementItf& connection) {
  ConnectionValues values;
  QORChildPosition position = connection.GetFirstChildPosition();
  while (position != 0) {
    const QORLightXmlElementItf* child = connection.GetNextChild(position);
    if (!child) continue;
    const QORUnicodeString tag = child->GetTagName();
    if (tag == V::RelationTag) {
      ReadRelation(*child, values);
    } else if (const int index = MatrixIndex(tag); index >= 0) {
      // A text that does not convert keeps the value it had.
      child->GetTextValue().ConvertToNum(&values.matrix[index], "%le");
    }
  }
  return values;
}

// How many occurrences the ids stand for: "1" means a single occurrence;
// other ids are looked up in the importer's occurrence table. Ids the table
// does not know, and counts that are not positive, stand for none.
unsigned int Multiplicity(const QORUnicodeString& occurrenceIds) {
  if (occurrenceIds == "1") return 1;
  const void* item = QORZephImportUtilities::_OccurenceHashDico.Locate(occurrenceIds);
  if (!item) return 0;
  const int32_t count = *static_cast<const int32_t*>(item);
  return count > 0 ? static_cast<unsigned int>(count) : 0;
}

}  // namespace

HRESULT QORRmaImportServices::UnStreamMaterial(const QORLightXmlElementItf& element,
                                               list<QORGraphicMaterial>& materials,
                                               list<unsigned int>& multiplicities) {
  QORRmaImportTrace::Print("QORRmaImportServices::UnStreamMaterial() \n");
  if (!_importManager) {
    QORRmaWhy::Error(QORDiagnosticRules::NoArchive, [] { return std::string("no archive is being imported"); });
    return E_FAIL;
  }
  // Diagnostics told before this call are not this element's.
  const size_t toldBefore = QORDiagnostics::IsEnabled() ? QORDiagnostics::Count() : 0;
  int connectionNumber = 0;  // 1-based position among the connections

  static const unsigned char plainMaterial = 0;
  static const unsigned char placedMaterial = 1;

  HRESULT lastResult = S_OK;
  QORChildPosition position = element.GetFirstChildPosition();
  while (position != 0 && lastResult == 0) {
    const QORLightXmlElementItf* child = element.GetNextChild(position);
    if (!child) {
      QORRmaWhy::Error(QORDiagnosticRules::NullChild,
                       [] { return std::string("the element handed out a null child"); });
      return E_FAIL;
    }
    const QORUnicodeString tag = child->GetTagName();

    if (tag == V::MaterialIdTag) {
      const QORUnicodeString referenceId = child->GetAttributeValue(ID_S);
      QORGraphicMaterial* material = nullptr;
      // Any non-zero result, success codes included, ends the walk after
      // this child.
      lastResult = UnStreamMaterial(referenceId, material, plainMaterial, nullptr);
      if (material) materials.Append(material);
    } else if (tag == V::MatConnectionTag) {
      ++connectionNumber;
      const ConnectionValues values = ReadConnection(*child);
      if (values.referenceIds.IsEmpty() || values.occurrenceIds.IsEmpty()) {
        QORRmaWhy::Error(QORDiagnosticRules::ConnectionIncomplete, [&] {
          return std::string(V::MatConnectionTag) + " " + std::to_string(connectionNumber) + " names no " +
                 (values.referenceIds.IsEmpty() ? "material reference" : "occurrence") +
                 " ids: the children after it are not read";
        });
        lastResult = E_FAIL;
        continue;
      }

      QORGraphicMaterial* material = nullptr;
      {
        QORMathTransformation placement(values.matrix, kMatrixSize);
        // A connection whose material does not resolve only contributes
        // nothing; the walk goes on.
        UnStreamMaterial(values.referenceIds, material, placedMaterial, &placement);
      }
      if (!material) continue;

      const unsigned int multiplicity = Multiplicity(values.occurrenceIds);
      if (multiplicity == 0) {
        if (QORDiagnostics::IsEnabled()) {
          const bool known = QORZephImportUtilities::_OccurenceHashDico.Locate(values.occurrenceIds) != nullptr;
          QORDiagnostic dropped =
              QORDiagnosticNote(QORDiagnosticRules::ConnectionDropped,
                                std::string(V::MatConnectionTag) + " " + std::to_string(connectionNumber) +
                                    " dropped: occurrence ids " + QORRmaWhy::Quote(values.occurrenceIds) +
                                    (known ? " have no positive count" : " are not in the occurrence table"),
                                values.occurrenceIds.ToUTF8());
          dropped.details = {{QORDiagnosticDetails::Connection, std::to_string(connectionNumber)},
                             {QORDiagnosticDetails::ReferenceIds, values.referenceIds.ToUTF8()},
                             {QORDiagnosticDetails::OccurrenceIds, values.occurrenceIds.ToUTF8()}};
          QORDiagnostics::Report(std::move(dropped));
        }
        // The cache's reference keeps the material alive for later requests.
        material->Destroy();
        continue;
      }
      materials.Append(material);
      // The list takes the value over: whoever discards the list frees it.
      auto value = std::make_unique<unsigned int>(multiplicity);
      if (multiplicities.Append(value.get())) value.release();
    }
  }

  // One kind of children only: materials alone, or each with its
  // multiplicity.
  const int materialCount = materials.Size();
  const int multiplicityCount = multiplicities.Size();
  if (materialCount > 0 && (multiplicityCount == materialCount || multiplicityCount == 0)) return S_OK;

  if (materialCount > 0) {
    QORRmaWhy::Error(QORDiagnosticRules::MixedChildren, [&] {
      return std::to_string(materialCount - multiplicityCount) + " " + V::MaterialIdTag + " and " +
             std::to_string(multiplicityCount) + " " + V::MatConnectionTag +
             " materials: an element gives one kind only";
    });
  } else if (!QORDiagnostics::IsEnabled() || QORDiagnostics::Count() == toldBefore) {
    QORRmaWhy::Error(QORDiagnosticRules::NoMaterial, [] { return std::string("no child gave a material"); });
  }

  for (int i = 0; i < materialCount; ++i) {
    if (QORGraphicMaterial* material = materials[i]) material->Destroy();
  }
  QORDeleteListElements(multiplicities);
  materials.Discard();
  return E_FAIL;
}
