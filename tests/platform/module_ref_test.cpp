#include "platform/module_ref.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace {

using vesh::platform::ModuleRef;

int functionInThisProgram() { return 1; }

TEST(ModuleRef, TakesAndReleasesAreCounted) {
    std::string message;
    const auto before = ModuleRef::held();
    ASSERT_TRUE(ModuleRef::take(reinterpret_cast<const void*>(&functionInThisProgram), message)) << message;
    void* libc = dlsym(RTLD_DEFAULT, "gnu_get_libc_version");
    ASSERT_TRUE(ModuleRef::take(libc, message)) << message;
    EXPECT_EQ(ModuleRef::held(), before + 2);
    ModuleRef::release();
    ModuleRef::release();
    EXPECT_EQ(ModuleRef::held(), before);
}

TEST(ModuleRef, UnknownAddressRefuses) {
    int onTheStack = 0;
    std::string message;
    const auto before = ModuleRef::held();
    EXPECT_FALSE(ModuleRef::take(&onTheStack, message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(ModuleRef::held(), before);
}

TEST(DetachedThread, RunsTheBody) {
    std::string message;
    std::promise<int> ran;
    ASSERT_TRUE(vesh::platform::startDetachedThread([&ran] { ran.set_value(5); }, message)) << message;
    auto result = ran.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(result.get(), 5);
}

// The product's ModuleThreads are the real reference and thread start.
TEST(ModuleThreads, SystemOnesCountTheReferenceAndRunTheBody) {
    auto& threads = vesh::platform::systemModuleThreads();
    std::string message;
    const auto before = ModuleRef::held();
    int onTheStack = 0;
    EXPECT_FALSE(threads.take(&onTheStack, message));
    ASSERT_TRUE(threads.take(reinterpret_cast<const void*>(&functionInThisProgram), message)) << message;
    EXPECT_EQ(ModuleRef::held(), before + 1);
    std::promise<void> ran;
    ASSERT_TRUE(threads.start([&ran, &threads] {
        threads.release();
        ran.set_value();
    }, message)) << message;
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(ModuleRef::held(), before);
}

}  // namespace

