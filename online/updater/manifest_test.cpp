/*
 * Feeds manifest texts to ReadManifest and compares the result, the exact sentence and the parsed
 * fields. Good() supplies the one valid manifest; most cases change a single part of its text
 * while keeping the signature made for the original. A fault in the format must therefore be named
 * before the signature is reached, and a change that keeps the format must fail at the signature.
 * The remaining tests call the signature text, file name, version and digest functions directly.
 */
#include "online/updater/manifest.h"

#include <gtest/gtest.h>

#include <cstring>

#include "online/updater/tests/signing.h"

namespace qrl::updater {
namespace {

using testing::Keys;
using testing::ManifestText;
using testing::SignatureText;

// The values follow the order of declaration in Manifest, where the size stands last.
Manifest Good() {
  return Manifest{"2.19", "quorel-2.19-linux", std::string(128, 'a'), "Faster saving.", 1048576};
}

struct ReadResult {
  bool ok;
  std::string error;
  Manifest manifest;
};
// Each call starts with an empty error and manifest, so nothing carries over from one case to the
// next.
ReadResult Read(const std::string& text) {
  ReadResult r{false, "", {}};
  r.ok = ReadManifest(text, r.manifest, r.error, Keys().pub, "updates.example.org");
  return r;
}

TEST(UpdateManifest, AGoodManifestReadsWithEveryField) {
  const ReadResult r = Read(ManifestText(Good()));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.manifest.version, "2.19");
  EXPECT_EQ(r.manifest.file, "quorel-2.19-linux");
  EXPECT_EQ(r.manifest.size, 1048576u);
  EXPECT_EQ(r.manifest.notes, "Faster saving.");
  EXPECT_EQ(SignedText(r.manifest), "QUOREL-UPDATE|1|2.19|quorel-2.19-linux|1048576|" + std::string(128, 'a') +
                                        "|Faster saving.");
}

// The signature is made from the fields, not from this text. The reordered lines, the empty one,
// the unknown "something else" and the two leading zeros must therefore all leave it valid.
TEST(UpdateManifest, LinesInAnyOrderWithCrLfAndLeadingZerosInTheSize) {
  const Manifest m = Good();
  const std::string sig = SignatureText(m);
  const std::string text = "SIG " + sig + "\r\n\r\nNOTES Faster saving.\r\nSIZE 001048576\r\nSHA512 " + m.sha512 +
                           "\r\nFILE quorel-2.19-linux\r\nVERSION 2.19\r\nsomething else\r\nUPDATE 1\r\n";
  const ReadResult r = Read(text);
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.manifest.size, 1048576u);
}

TEST(UpdateManifest, EachFaultGivesItsSentenceInTheFixedOrder) {
  const Manifest m = Good();
  const std::string sig = SignatureText(m);
  const std::string body = "VERSION 2.19\nFILE quorel-2.19-linux\nSIZE 1048576\nSHA512 " + m.sha512 +
                           "\nNOTES Faster saving.\n";
  // Replaces the first match in an otherwise good text and doesn't sign again. The EXPECT_NE
  // catches a case whose search text no longer occurs, which would otherwise test nothing.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string t = "UPDATE 1\n" + body + "SIG " + sig + "\n";
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  const std::string incomplete = "updates.example.org's update information wasn't complete.";
  // The cases follow the order of the checks. Where a text holds two faults, the expected sentence
  // is that of the earlier check: "2.19b" also spoils the signature, but the version is named. The
  // 13-digit size wins over the bad version line added after it. "1.2.3.4.5.6.7.8.9" is nine
  // digits and eight points, one character over the limit of 16.
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", incomplete},
      {"UPDATE 1 and a blank", with("UPDATE 1\n", "UPDATE 1 \n"), incomplete},
      {"UPDATE 2", with("UPDATE 1\n", "UPDATE 2\n"), incomplete},
      {"no NOTES", with("NOTES Faster saving.\n", ""), incomplete},
      {"lower-case key", with("VERSION", "version"), incomplete},
      {"no SIG", with("SIG " + sig, "SIG"), incomplete},
      {"size with a sign", with("SIZE 1048576", "SIZE +1048576"), "The update's size isn't a number."},
      {"empty size", with("SIZE 1048576", "SIZE"), "The update's size isn't a number."},
      {"13-digit size, other faults too", with("SIZE 1048576", "SIZE 1234567890123") + "VERSION x\n",
       "The update's size isn't a number."},
      {"two blanks before the version", with("VERSION 2.19", "VERSION  2.19"),
       "The update's version isn't one Quorel understands."},
      {"version and signature wrong", with("VERSION 2.19", "VERSION 2.19b"),
       "The update's version isn't one Quorel understands."},
      {"17-character version", with("VERSION 2.19", "VERSION 1.2.3.4.5.6.7.8.9"),
       "The update's version isn't one Quorel understands."},
      {"slash in the file name", with("FILE quorel-2.19-linux", "FILE ../quorel"),
       "The update's file name isn't allowed."},
      {"size 1023", with("SIZE 1048576", "SIZE 1023"), "The update's size doesn't look right."},
      {"size 536870913", with("SIZE 1048576", "SIZE 536870913"), "The update's size doesn't look right."},
      {"upper-case digest", with(m.sha512, std::string(128, 'A')), "The update's checksum isn't valid."},
      {"short digest", with(m.sha512, std::string(127, 'a')), "The update's checksum isn't valid."},
      {"signature one short", with("SIG " + sig, "SIG " + sig.substr(1)), "The update's signature is malformed."},
      {"signature one long", with("SIG " + sig, "SIG " + sig + "0"), "The update's signature is malformed."},
      {"changed version", with("VERSION 2.19", "VERSION 2.20"),
       "The update's signature doesn't check out, so it wasn't trusted."},
      {"changed file", with("FILE quorel-2.19-linux", "FILE quorel-2.19-linuy"),
       "The update's signature doesn't check out, so it wasn't trusted."},
      {"changed size", with("SIZE 1048576", "SIZE 1048577"),
       "The update's signature doesn't check out, so it wasn't trusted."},
      {"changed digest", with(m.sha512, "b" + m.sha512.substr(1)),
       "The update's signature doesn't check out, so it wasn't trusted."},
      {"changed notes", with("Faster saving.", "Faster saving!"),
       "The update's signature doesn't check out, so it wasn't trusted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = Read(c.text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(UpdateManifest, EverySingleByteChangeIsRefused) {
  const std::string good = ManifestText(Good());
  ASSERT_TRUE(Read(good).ok);
  for (size_t i = 0; i < good.size(); ++i) {
    std::string bad = good;
    // Flipping the lowest bit always gives a different byte, and often one that still fits the
    // format: the "9" of 2.19 becomes "8", which only the signature can catch.
    bad[i] = char(bad[i] ^ 0x01);
    // CR before LF and the spare letters of the signature's alphabet read the
    // same; every other change must be refused.
    const ReadResult r = Read(bad);
    // An accepted text must still carry the same signed fields, so a change may pass only where it
    // alters nothing that counts.
    if (r.ok) {
      EXPECT_EQ(SignedText(r.manifest), SignedText(Good())) << "byte " << i;
    }
  }
}

// This signature is well formed and made over the right fields, so every check before the last one
// passes and the key alone decides.
TEST(UpdateManifest, SignatureByAnotherKeyIsNotTrusted) {
  testing::TestKeys other;
  const Manifest m = Good();
  const ReadResult r = Read(ManifestText(m, SignatureText(m, other.secret)));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "The update's signature doesn't check out, so it wasn't trusted.");
}

// The nearest sizes outside, 1023 and 536870913, are refused in the table of faults above.
TEST(UpdateManifest, SizeLimitsAreInclusive) {
  for (uint64_t size : {uint64_t(1024), uint64_t(536870912)}) {
    Manifest m = Good();
    m.size = size;
    EXPECT_TRUE(Read(ManifestText(m)).ok) << size;
  }
}

TEST(UpdateManifest, SignatureTextForgivesGroupingAndLookalikes) {
  Signature sig{};
  // Gives bytes that differ from one another, so a bit put in the wrong place would show.
  for (size_t i = 0; i < sig.size(); ++i) sig[i] = uint8_t(i * 37 + 11);
  const std::string bare = EncodeSignature(sig);
  ASSERT_EQ(bare.size(), 103u);
  std::string grouped;
  for (size_t i = 0; i < bare.size(); ++i) {
    // A separator goes in before every fifth character, in turn "-" (at 5, 15 and so on) and a
    // blank with a tab (at 10, 20 and so on).
    if (i && i % 5 == 0) grouped += i % 10 ? "-" : " \t";
    // Swaps each character for a form that normalising must undo: look-alikes for 0, 1 and 5, and
    // lower case for the letters.
    char c = bare[i];
    if (c == '0') c = 'o';
    else if (c == '1') c = (i % 2) ? 'l' : 'I';
    else if (c == '5') c = 's';
    else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    grouped += c;
  }
  Signature a{}, b{};
  ASSERT_TRUE(DecodeSignature(bare, a));
  ASSERT_TRUE(DecodeSignature(grouped + "\r\n", b));
  EXPECT_EQ(a, sig);
  EXPECT_EQ(b, sig);
  // The last character carries two signature bits and the three spare bits.
  std::string spare = bare;
  // Setting the lowest bit of the last value sets bit 514, one of the spare ones. A proper text
  // has 0 there, so this always changes the character.
  spare.back() = kSignatureAlphabet[(std::strchr(kSignatureAlphabet, spare.back()) - kSignatureAlphabet) | 1];
  EXPECT_FALSE(DecodeSignature(spare, a));
  std::string withNul = bare;
  // The length stays at 103, so the refusal must come from the NUL itself and not from the size
  // check.
  withNul[50] = '\0';
  EXPECT_FALSE(DecodeSignature(withNul, a));
}

TEST(UpdateManifest, FileNameRule) {
  // Both ends of the length rule are here: "a.exe" has 5 characters and the last name 64. "a.ex"
  // and the name of 65 below lie just outside.
  for (const std::string& name : {std::string("a.exe"), std::string("quorel-2.19-linux"),
                                  std::string("Quorel_2.19.EXE"), std::string(64, 'q')})
    EXPECT_TRUE(IsAllowedFileName(name)) << name;
  for (const char* name : {"a.ex", ".quorel", "-quorel", "dir/quorel", "dir\\quorel", "quo rel", "quo..rel",
                           "quo:rel", "quor\xc3\xa9l"})
    EXPECT_FALSE(IsAllowedFileName(name)) << name;
  EXPECT_FALSE(IsAllowedFileName(std::string(65, 'q')));
}

TEST(UpdateManifest, DottedVersions) {
  EXPECT_EQ(ParseVersion("1..2"), (std::vector<uint32_t>{1, 0, 2}));
  EXPECT_EQ(ParseVersion("2.19."), (std::vector<uint32_t>{2, 19}));
  EXPECT_EQ(ParseVersion("2.19 beta"), (std::vector<uint32_t>{2, 19}));
  // Numbers are compared, not text: 19 is above 2, though "2.2" would sort after "2.19" as a
  // string. Missing numbers count as 0, so 2.19 and 2.19.0 are equal and neither is newer.
  EXPECT_TRUE(IsNewerVersion("2.19", "2.18.9"));
  EXPECT_FALSE(IsNewerVersion("2.2", "2.19"));
  EXPECT_FALSE(IsNewerVersion("2.19", "2.19.0"));
  EXPECT_FALSE(IsNewerVersion("", "0"));
  // The long number saturates at 4294967295, one above the other side; had it wrapped, the result
  // would depend on its low bits.
  EXPECT_TRUE(IsNewerVersion("99999999999999", "4294967294"));
}

TEST(UpdateManifest, Sha512HexMatchesAKnownDigest) {
  // SHA-512 of "abc" (FIPS 180-2).
  EXPECT_EQ(testing::Sha512Of("abc"),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

}  // namespace
}  // namespace qrl::updater
