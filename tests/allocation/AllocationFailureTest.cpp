// Every allocation of a whole import of the sample archive through the
// component fails in turn: each call ends in a result code, the cache's two
// lists stay of equal length, and the idle flush leaves no material or
// texture image alive (the leak checker of the sanitizer build sees the
// rest).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "QORFillDictionary.h"
#include "QORGraphicMaterial.h"
#include "QORIXMLMeshMaterialStreaming.h"
#include "QORLightXmlElementItf.h"
#include "QORPluginLoader.h"
#include "QORRmaImportServices.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"
#include "QORZephArchive.h"

namespace {

using Element = const QORLightXmlElementItf;

bool IsMaterialBearing(Element& element) {
  QORChildPosition position = element.GetFirstChildPosition();
  while (position) {
    Element* child = element.GetNextChild(position);
    if (child && (child->GetTagName() == "MaterialId" || child->GetTagName() == "QORMatConnection")) return true;
  }
  return false;
}

void CollectMaterialBearing(Element& root, std::vector<Element*>& found) {
  std::vector<Element*> stack{&root};
  while (!stack.empty()) {
    Element* element = stack.back();
    stack.pop_back();
    if (IsMaterialBearing(*element)) found.push_back(element);
    QORChildPosition position = element->GetFirstChildPosition();
    while (position)
      if (Element* child = element->GetNextChild(position)) stack.push_back(child);
  }
}

bool CacheListsAgree() {
  return QORRmaImportServices::_MaterialListId.Size() == QORRmaImportServices::_GraphicMaterialList.Size();
}

struct ImportOutcome {
  std::vector<HRESULT> results;
  bool listsAgreed = true;
  bool created = false;
};

// One import as a host runs it: the component found in the dictionary and
// created by its factory, every material-bearing element of every XML entry
// unstreamed, then the idle flush.
ImportOutcome ImportSample(size_t failAt, bool* failed, size_t* counted) {
  ImportOutcome outcome;
  outcome.results.reserve(4096);  // no allocation of the test's own while counting
  QORIZephImportManager* manager = nullptr;
  EXPECT_EQ(QORZephArchive::Open(QOR_SAMPLE_ARCHIVE, manager), S_OK);
  if (!manager) return outcome;
  {
    QORZephImportScope scope(manager);
    qortest::StartFailingAllocation(failAt);
    QORBaseUnknown* component = nullptr;
    void* streaming = nullptr;
    bool found = false;
    try {
      // The dictionary is the platform's: its own failures are the host's.
      found = QORDictionary::CreateComponent("XMLMeshMaterialUnStream", component) == S_OK && component &&
              component->QueryInterface(IID_QORIXMLMeshMaterialStreaming, &streaming) == S_OK && streaming;
    } catch (const std::bad_alloc&) {
      found = false;
    }
    if (found) {
      outcome.created = true;
      auto* unstream = static_cast<QORIXMLMeshMaterialStreaming*>(streaming);
      for (int i = 0; i < manager->GetEntryCount(); ++i) {
        // The host's own walk may run out of memory too; it then skips the
        // entry, which is no concern of the plug-in.
        std::vector<Element*> elements;
        try {
          QORLightXmlElementItf* root = nullptr;
          if (manager->GetEntryRootElement(manager->GetEntryName(i), root) < 0 || !root) continue;
          CollectMaterialBearing(*root, elements);
        } catch (const std::bad_alloc&) {
          continue;
        }
        for (Element* element : elements) {
          QORGraphicMaterial* material = nullptr;
          outcome.results.push_back(unstream->UnStreamMaterial(*element, material));
          outcome.listsAgreed = outcome.listsAgreed && CacheListsAgree();
        }
      }
      unstream->Release();
    }
    if (component) component->Release();
    QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr);
    *counted = qortest::StopFailingAllocation(failed);
  }
  manager->Release();
  return outcome;
}

class AllocationFailure : public ::testing::TestWithParam<int> {
protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_GE(QORPluginLoader::LoadByPath(QOR_PLUGIN_FILE, &error), 0) << error;
  }
};

constexpr int kShards = 8;

TEST_P(AllocationFailure, EveryFailingAllocationEndsInAResultAndLeavesNothingAlive) {
  qortest::TempDir temp;
  qortest::ScopedEnv env("QORTemp", temp.path().c_str());
  const int materialsBefore = QORGraphicMaterial::GetAliveCount();
  const int imagesBefore = QORTexturePixelImage::GetAliveCount();

  // The first import also loads what the process keeps afterwards (trace
  // channel, resources): the second one counts what every import makes.
  bool failed = false;
  size_t total = 0;
  ImportSample(0, &failed, &total);
  const ImportOutcome reference = ImportSample(0, &failed, &total);
  ASSERT_TRUE(reference.created);
  ASSERT_FALSE(reference.results.empty());
  ASSERT_GT(total, 0u);

  size_t swept = 0;
  for (size_t failAt = 1 + GetParam(); failAt <= total; failAt += kShards) {
    size_t counted = 0;
    ImportOutcome outcome;
    try {
      outcome = ImportSample(failAt, &failed, &counted);
    } catch (const std::exception& e) {
      qortest::StopFailingAllocation();
      FAIL() << "allocation " << failAt << ": " << e.what() << " escaped";
    }
    if (!failed) break;  // the import needed fewer allocations this time
    ++swept;
    EXPECT_TRUE(outcome.listsAgreed) << "cache lists differ after failing allocation " << failAt;
    for (HRESULT result : outcome.results)
      EXPECT_TRUE(result == S_OK || result == E_FAIL || result == E_OUTOFMEMORY)
          << "allocation " << failAt << ": result " << std::hex << result;
    ASSERT_EQ(QORRmaImportServices::_MaterialListId.Size(), 0) << "allocation " << failAt;
    ASSERT_EQ(QORRmaImportServices::_GraphicMaterialList.Size(), 0) << "allocation " << failAt;
    ASSERT_EQ(QORGraphicMaterial::GetAliveCount(), materialsBefore) << "allocation " << failAt;
    ASSERT_EQ(QORTexturePixelImage::GetAliveCount(), imagesBefore) << "allocation " << failAt;
  }
  // Every allocation of the import was failed once (by one shard or
  // another): the sweep stops only past the last one.
  EXPECT_GE(swept * kShards + kShards, total) << "swept " << swept << " of " << total;

  // Once nothing fails, the import is the one it was before.
  size_t counted = 0;
  const ImportOutcome again = ImportSample(0, &failed, &counted);
  EXPECT_EQ(again.results, reference.results);
}

std::string ShardName(const ::testing::TestParamInfo<int>& info) {
  return "Shard" + std::to_string(info.param + 1) + "Of" + std::to_string(kShards);
}

INSTANTIATE_TEST_SUITE_P(WholeSampleImport, AllocationFailure, ::testing::Range(0, kShards), ShardName);

}  // namespace
