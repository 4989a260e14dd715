// The service object's life around a request and the process-wide material
// cache with its idle flush.
#include <gtest/gtest.h>

#include "QORCommand.h"
#include "QORGraphicMaterial.h"
#include "QORRmaImportServicesTestAccess.h"
#include "QORRmaImportTrace.h"
#include "QORTestArchives.h"
#include "QORTestImportFixture.h"
#include "QORTestTrace.h"

using namespace qortest;
using Access = QORRmaImportServicesTestAccess;

namespace {

// Exercises the static material cache and idle command of QORRmaImportServices, and the reference
// that a service object holds on its import manager. Default construction under a main application
// arms one shared command; ProcessIdle or a direct OnIdleCB call then empties both cache lists,
// gives back the cached references and, if an application exists, frees the command. This state is
// static and outlives the service objects, so the tests compare alive counts with the fixture's
// _commands and _materials and not with zero.
constexpr int kIdle = 2;

class ServicesCacheTest : public ImportFixture {
protected:

  // A new material held by the test's own reference.
  static QORGraphicMaterial* HeldMaterial() {
    auto* material = new QORGraphicMaterial();
    // A new material starts without a reference, so this makes the count 1. The counts expected
    // below are this one plus one for each insertion into the cache, and the test ends its hold
    // with SubReference.
    material->AddReference();
    return material;
  }
};

// The command belongs to the process and not to a service object: it survives first and second,
// and third finds it armed. Three objects therefore raise the command count by one, and it falls
// back only with the flush.
TEST_F(ServicesCacheTest, OneIdleCommandForAnyNumberOfObjectsUntilTheFlush) {
  QORApplication application;
  ASSERT_EQ(QORApplication::MainApplication(), &application);
  {
    QORRmaImportServices first;
    QORRmaImportServices second;
    ASSERT_NE(QORRmaImportServices::_xOnIdleCmd, nullptr);
    EXPECT_EQ(QORRmaImportServices::_xOnIdleCmd->GetName(), "QORRmaImportServicesOnIdleCmd");
    // With no parent to delete it, the command lives until the flush frees it, which the alive
    // count checks further down.
    EXPECT_EQ(QORRmaImportServices::_xOnIdleCmd->GetParent(), nullptr);
  }
  QORCommand* armed = QORRmaImportServices::_xOnIdleCmd;
  { QORRmaImportServices third; }
  // The same pointer alone would not rule out a second subscription or a leaked command, so both
  // counts are checked as well.
  EXPECT_EQ(QORRmaImportServices::_xOnIdleCmd, armed);
  EXPECT_EQ(application.GetSubscriptionCount(kIdle), 1);
  EXPECT_EQ(QORCommand::GetAliveCount(), _commands + 1);

  // The flush of an empty cache disarms and frees the command.
  EXPECT_EQ(application.ProcessIdle(), 1);
  EXPECT_EQ(QORRmaImportServices::_xOnIdleCmd, nullptr);
  EXPECT_EQ(application.GetSubscriptionCount(kIdle), 0);
  EXPECT_EQ(QORCommand::GetAliveCount(), _commands);
  EXPECT_EQ(QORRmaImportServices::_MaterialListId.Size(), 0);
  EXPECT_EQ(QORRmaImportServices::_GraphicMaterialList.Size(), 0);
  // A second idle moment finds nothing subscribed.
  EXPECT_EQ(application.ProcessIdle(), 0);

  // The next object arms a new command.
  { QORRmaImportServices fourth; }
  EXPECT_NE(QORRmaImportServices::_xOnIdleCmd, nullptr);
  EXPECT_EQ(application.GetSubscriptionCount(kIdle), 1);
  EXPECT_EQ(QORCommand::GetAliveCount(), _commands + 1);
  // Destroying the application does not free an armed command, so the flush has to run while the
  // application still lives.
  application.ProcessIdle();
  EXPECT_EQ(QORCommand::GetAliveCount(), _commands);
}

TEST_F(ServicesCacheTest, CopiesArmNothing) {
  QORRmaImportServices source;  // no application yet: nothing armed
  QORApplication application;
  QORRmaImportServices copy(source);
  // This is the first object default-constructed with an application present, and such a
  // construction arms the command.
  QORRmaImportServices assigned;
  EXPECT_EQ(application.GetSubscriptionCount(kIdle), 1);  // only by the default constructor
  assigned = source;
  EXPECT_EQ(application.GetSubscriptionCount(kIdle), 1);
}

// Each insertion takes a reference, even for a material that is already cached. The material twice
// goes from 1 to 3 through two insertions and once from 1 to 2; the flush takes both back to the
// test's own 1.
TEST_F(ServicesCacheTest, FlushGivesBackOneReferencePerInsertionAndEmptiesTheCache) {
  QORApplication application;
  QORGraphicMaterial* twice = HeldMaterial();
  QORGraphicMaterial* once = HeldMaterial();
  {
    QORRmaImportServices services;
    QORRmaImportServices::CacheMaterial("1", twice);
    QORRmaImportServices::CacheMaterial("2", once);
    QORRmaImportServices::CacheMaterial("1", twice);  // keys are not made unique
    // Owned by the cache alone: the flush frees it.
    QORRmaImportServices::CacheMaterial("3", new QORGraphicMaterial());
  }
  // The services object is already gone, yet its four insertions remain, because the lists are
  // static. Both lists grow together, and the repeated key counts as an entry of its own.
  EXPECT_EQ(QORRmaImportServices::_MaterialListId.Size(), 4);
  EXPECT_EQ(QORRmaImportServices::_GraphicMaterialList.Size(), 4);
  EXPECT_EQ(twice->GetReferenceNumber(), 3);
  EXPECT_EQ(once->GetReferenceNumber(), 2);
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), _materials + 3);

  application.ProcessIdle();

  EXPECT_EQ(twice->GetReferenceNumber(), 1);
  EXPECT_EQ(once->GetReferenceNumber(), 1);
  // The material under key 3 had only the cache's reference and dies in the flush, so three living
  // materials become two.
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), _materials + 2);
  EXPECT_EQ(QORRmaImportServices::_MaterialListId.Size(), 0);
  EXPECT_EQ(QORRmaImportServices::_GraphicMaterialList.Size(), 0);
  EXPECT_EQ(QORRmaImportServices::FindCachedMaterial("1"), nullptr);

  // These are the last references, so the test must not touch either material afterwards.
  twice->SubReference();
  once->SubReference();
}

TEST_F(ServicesCacheTest, CachedMaterialIsFoundAsTheSamePointerWithoutANewReference) {
  QORGraphicMaterial* first = HeldMaterial();
  QORGraphicMaterial* second = HeldMaterial();
  QORRmaImportServices::CacheMaterial("12", first);
  QORRmaImportServices::CacheMaterial("12", second);  // a later equal key is never found
  // One reference is the test's and one the cache's. The lookups below leave it at 2, so a caller
  // that wants to keep a found material beyond the next flush needs a reference of its own.
  EXPECT_EQ(first->GetReferenceNumber(), 2);

  EXPECT_EQ(QORRmaImportServices::FindCachedMaterial("12"), first);
  EXPECT_EQ(QORRmaImportServices::FindCachedMaterial(QORUnicodeString("12")), first);
  EXPECT_EQ(first->GetReferenceNumber(), 2);
  // Keys compare as whole, case-sensitive texts.
  EXPECT_EQ(QORRmaImportServices::FindCachedMaterial("1"), nullptr);
  EXPECT_EQ(QORRmaImportServices::FindCachedMaterial("12 "), nullptr);
  EXPECT_EQ(QORRmaImportServices::FindCachedMaterial(""), nullptr);

  // A null material or an empty key is not cached.
  QORRmaImportServices::CacheMaterial("13", nullptr);
  QORRmaImportServices::CacheMaterial("", first);
  // Both refused calls leave the lists at the two insertions under key 12, and first gains no
  // reference from the call with the empty key.
  EXPECT_EQ(QORRmaImportServices::_MaterialListId.Size(), 2);
  EXPECT_EQ(QORRmaImportServices::_GraphicMaterialList.Size(), 2);
  EXPECT_EQ(first->GetReferenceNumber(), 2);

  // No service object was constructed here, so no command is armed. The flush can be called
  // directly with a null command and still gives back the cached references.
  QORRmaImportServices::OnIdleCB(nullptr, kIdle, nullptr);
  EXPECT_EQ(first->GetReferenceNumber(), 1);
  EXPECT_EQ(second->GetReferenceNumber(), 1);
  first->SubReference();
  second->SubReference();
}

TEST_F(ServicesCacheTest, WithoutMainApplicationNothingIsArmed) {
  // Arming depends on a main application, so the test is meaningful only if none is left over from
  // elsewhere.
  ASSERT_EQ(QORApplication::MainApplication(), nullptr);
  { QORRmaImportServices services; }
  EXPECT_EQ(QORRmaImportServices::_xOnIdleCmd, nullptr);
  EXPECT_EQ(QORCommand::GetAliveCount(), _commands);
}

TEST_F(ServicesCacheTest, FlushWithoutMainApplicationLeavesTheCommandArmedButEmptiesTheCache) {
  QORGraphicMaterial* material = HeldMaterial();
  {
    QORApplication application;
    QORRmaImportServices services;
    QORRmaImportServices::CacheMaterial("5", material);
  }
  ASSERT_EQ(QORApplication::MainApplication(), nullptr);
  // The command stays set after its application has been destroyed, and the cached material is
  // still held with a count of 2.
  QORCommand* armed = QORRmaImportServices::_xOnIdleCmd;
  ASSERT_NE(armed, nullptr);

  // Without a main application the flush skips the disarming but still empties the cache: the
  // material falls from 2 to 1 while the command stays alive.
  QORRmaImportServices::OnIdleCB(armed, kIdle, nullptr);
  EXPECT_EQ(QORRmaImportServices::_xOnIdleCmd, armed);
  EXPECT_EQ(QORCommand::GetAliveCount(), _commands + 1);
  EXPECT_EQ(material->GetReferenceNumber(), 1);
  EXPECT_EQ(QORRmaImportServices::_MaterialListId.Size(), 0);

  // An object constructed meanwhile arms no second command.
  QORApplication later;
  { QORRmaImportServices services; }
  // The constructor goes by the static pointer, which is still set, so the new application
  // receives no subscription.
  EXPECT_EQ(QORRmaImportServices::_xOnIdleCmd, armed);
  EXPECT_EQ(later.GetSubscriptionCount(kIdle), 0);

  // ProcessIdle on the new application would not reach the command, as nothing is subscribed
  // there, so the callback is called directly. With a main application present it now frees the
  // command and clears the pointer.
  QORRmaImportServices::OnIdleCB(armed, kIdle, nullptr);
  EXPECT_EQ(QORRmaImportServices::_xOnIdleCmd, nullptr);
  EXPECT_EQ(QORCommand::GetAliveCount(), _commands);
  material->SubReference();
}

TEST_F(ServicesCacheTest, CopiesAndAssignmentsBalanceTheManagerReferences) {
  CurrentArchive other({qortest::TextEntry("other.zeph", "<a/>")});
  QORIZephImportManager* otherManager = other.manager();
  ASSERT_NE(otherManager, nullptr);
  // The base is read after the archive has become current, so it already includes the archive's
  // own reference and later differences come from service objects alone.
  const unsigned long otherBase = otherManager->GetRefCount();
  QORRmaImportServices fromOther;  // constructed while "other" is current
  EXPECT_EQ(Access::ImportManager(fromOther), otherManager);
  EXPECT_EQ(otherManager->GetRefCount(), otherBase + 1);

  // Service objects take their manager at construction. Those made from here on get this archive's
  // manager, while fromOther keeps the earlier one until it is assigned.
  CurrentArchive current({qortest::TextEntry("current.zeph", "<a/>")});
  QORIZephImportManager* manager = current.manager();
  ASSERT_NE(manager, nullptr);
  const unsigned long base = manager->GetRefCount();
  {
    QORRmaImportServices source;
    EXPECT_EQ(Access::ImportManager(source), manager);
    EXPECT_EQ(manager->GetRefCount(), base + 1);

    QORRmaImportServices copy(source);
    EXPECT_EQ(Access::ImportManager(copy), manager);
    EXPECT_EQ(manager->GetRefCount(), base + 2);

    QORRmaImportServices& alias = source;
    source = alias;  // self-assignment changes nothing
    EXPECT_EQ(manager->GetRefCount(), base + 2);

    // Assignment swaps one reference for another: the old manager drops back to its base, and the
    // new one is now held by source, copy and fromOther, hence base + 3.
    fromOther = copy;
    EXPECT_EQ(Access::ImportManager(fromOther), manager);
    EXPECT_EQ(manager->GetRefCount(), base + 3);
    EXPECT_EQ(otherManager->GetRefCount(), otherBase);

    QORRmaImportServices* heap = new QORRmaImportServices(copy);
    EXPECT_EQ(manager->GetRefCount(), base + 4);
    delete heap;  // through the virtual destructor
    EXPECT_EQ(manager->GetRefCount(), base + 3);
  }
  // The destructors of source and copy gave back their references, so fromOther alone still holds
  // the manager.
  EXPECT_EQ(manager->GetRefCount(), base + 1);
  {
    QORRmaImportServices withoutManager;
    withoutManager = fromOther;  // null before: nothing to give back
    EXPECT_EQ(manager->GetRefCount(), base + 2);
  }
  EXPECT_EQ(manager->GetRefCount(), base + 1);
}

TEST_F(ServicesCacheTest, WithoutManagerTheObjectStillWorksAndEveryReadFails) {
  QORRmaImportServices services;
  EXPECT_EQ(Access::ImportManager(services), nullptr);
  // Copying and assigning must cope with a null manager, where there is no reference to add or
  // give back.
  QORRmaImportServices copy(services);
  QORRmaImportServices assigned;
  assigned = services;
  EXPECT_EQ(Access::ImportManager(copy), nullptr);
  EXPECT_EQ(Access::ImportManager(assigned), nullptr);

  QORGraphicMaterial* material = nullptr;
  // The output starts as null and has to stay so, which means that a failed read hands the caller
  // nothing to release.
  EXPECT_EQ(Access::UnStreamMaterial(services, "urn:a:b.zeph#12", material, 0, nullptr), E_FAIL);
  EXPECT_EQ(material, nullptr);

  QORUnicodeString path;
  EXPECT_EQ(Access::TranslateZephFileFromURN(services, "urn:a#1", path), E_FAIL);
  EXPECT_TRUE(path.IsEmpty());
  QORTexturePixelImage* image = nullptr;
  EXPECT_EQ(Access::TranslateZephImageFromURN(services, "urn:a#1", image), E_FAIL);
  EXPECT_EQ(image, nullptr);
  QORListValQORUnicodeString urns, paths;
  // The URN list is empty, so the failure cannot come from one of its entries; the absent manager
  // is enough.
  EXPECT_EQ(Access::ProjectShaderImageFiles(services, urns, paths), E_FAIL);
  EXPECT_EQ(paths.Size(), 0);
}

TEST_F(ServicesCacheTest, ConstructorAndDestructorTraceTheirTexts) {
  TraceCapture capture;
  {
    QORRmaImportServices services;
    ASSERT_NE(QORRmaImportTrace::Channel(), nullptr);
    EXPECT_EQ(QORRmaImportTrace::Channel()->GetName(), "QORRmaImport");
    QORRmaImportServices copy(services);
    QORRmaImportServices assigned;
    assigned = copy;
  }
  // Text() stops the capture, so it is called only after the block has destroyed all three
  // objects. Two default constructions and one copy give 2 constructor lines and 3 destructor
  // lines.
  const std::string text = capture.Text();
  // Copies trace only their destruction.
  EXPECT_EQ(Count(text, "QORRmaImportServices::QORRmaImportServices() Constructor \n"), 2);
  EXPECT_EQ(Count(text, "QORRmaImportServices::QORRmaImportServices() Destructor \n"), 3);
  // The destructor's text names the class without a tilde, so only the last word tells its line
  // from the constructor's.
  EXPECT_EQ(text.find('~'), std::string::npos);
}

TEST_F(ServicesCacheTest, NothingIsTracedWhileTheChannelIsOff) {
  qortest::TempDir dir;
  qortest::WriteFile(dir.file("t"), std::string());
  // The flags do not include O_CREAT, so the file has to be written empty beforehand.
  const int fd = ::open(dir.file("t").c_str(), O_WRONLY | O_APPEND);
  QORTrace::RedirectAll(fd);
  QORTrace::Enable("QORRmaImport", 0);
  { QORRmaImportServices services; }
  // The redirection is undone before the descriptor is closed, so that no trace output can go to a
  // closed descriptor.
  QORTrace::RedirectAll(-1);
  ::close(fd);
  EXPECT_TRUE(qortest::ReadFile(dir.file("t")).empty());
}

}  // namespace
