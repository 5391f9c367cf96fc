/*
 * Tries on-demand loading against a real library, zlib, and against a name the loader cannot find,
 * following Load through Open and Find to the sentence Error returns.
 */
#include "platform/late_library.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

struct ZlibTable {
  const char* (*version)() = nullptr;
};

TEST(LateLibrary, OpensOnFirstUseAndFindsItsFunctions) {
  LateLibrary zlib("libz.so.1");
  ZlibTable table;
  EXPECT_TRUE(zlib.Load(table, [](LateLibrary& l, ZlibTable& t) {
    t.version = l.Find<const char* (*)()>("zlibVersion");
    return t.version != nullptr;
  }));
  ASSERT_NE(table.version, nullptr);
  EXPECT_EQ(table.version()[0], '1');
  EXPECT_EQ(zlib.Error(), "");
  // A function it lacks is named, and the table that needs it is refused.
  LateLibrary again("libz.so.1");
  // A second object, since Load runs its fill once and keeps the answer: `zlib` would say true
  // again.
  EXPECT_FALSE(again.Load(table, [](LateLibrary& l, ZlibTable&) { return l.Find<void (*)()>("noSuchFunction") != nullptr; }));
  EXPECT_EQ(again.Error(), "libz.so.1 has no noSuchFunction.");
}

TEST(LateLibrary, AMissingLibraryIsASentenceNotACrash) {
  LateLibrary missing("libquorel-no-such-library.so.7");
  EXPECT_FALSE(missing.Open());
  EXPECT_EQ(missing.Find<void (*)()>("anything"), nullptr);
  EXPECT_EQ(missing.Error().rfind("libquorel-no-such-library.so.7 could not be loaded", 0), 0u) << missing.Error();
  ZlibTable table;
  // This fill would say true, so the false comes from Open failing before the fill is called.
  EXPECT_FALSE(missing.Load(table, [](LateLibrary&, ZlibTable&) { return true; }));
}

}  // namespace
}  // namespace qrl
