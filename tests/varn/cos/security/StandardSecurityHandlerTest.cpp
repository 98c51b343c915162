/*
 * Drives the standard security handler through whole opens: each test takes the Encrypt dictionary
 * of a sample file, often edits it, passes it to OnDocumentOpen and then checks either the key
 * state or the error code. The handler is stateful, so order counts: the password goes in at
 * construction, a successful open fixes the key, and only after that can OnDocumentCreate and
 * GetEncryptionKey answer. Errors come back through Catch as a list whose last code is compared.
 * Where no sample file fits, U and the expected key come from the key algorithms themselves, so
 * those tests show that handler and algorithms agree, not that both match a known answer.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/varn/cos/security/SecurityTestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/security/KeyAlgorithms.h"
#include "varn/cos/security/StandardSecurityHandler.h"

using namespace Corvane;
using namespace Corvane::Varn;
using namespace SecurityTest;
using CryptoTest::ToHex;

namespace {

// The V given here is separate from the V entry in the dictionary, which stays as it was built.
// Tests can so tell the handler a different V without editing the dictionary.
void Open(COS::StandardSecurityHandler& h, const SampleFile& f, const COS::Object& dict, int v)
{
    // The second identifier is a fixed text that belongs to no sample file. The keys still match
    // those of qpdf, so it has no part in the key.
    h.OnDocumentOpen(dict, f.versionCode, Bytes(f.firstID), "second", v);
}

void Open(COS::StandardSecurityHandler& h, const SampleFile& f) { Open(h, f, EncryptDict(f), f.v); }

}  // namespace

// Both passwords of every sample file give the file key qpdf reports; the
// owner password lifts the permissions to -4.
TEST(StandardSecurityHandler, SampleFilesOpenWithUserAndOwnerPassword)
{
    // The restricted file is the one that makes the permission check below tell something: its P
    // is -3376, so the user gets -3376 and the owner -4. For the others both values are -4.
    for (const SampleFile* f : {&kRc4_40, &kRc4_128, &kAes128, &kAes128Empty, &kRc4Restricted}) {
        for (bool owner : {false, true}) {
            SCOPED_TRACE(std::string(f->name) + (owner ? " owner" : " user"));
            COS::StandardSecurityHandler h(std::string(owner ? f->owner : f->user));
            ASSERT_NO_THROW(Open(h, *f));
            std::string key;
            h.GetCreatedKey(key);
            EXPECT_EQ(ToHex(key), f->fileKey);
            // The length is in bits: 40 for the 5-byte key of the first file, 128 for the 16-byte
            // keys.
            EXPECT_EQ(h.GetKeyLength(), static_cast<unsigned>(f->length));
            EXPECT_EQ(h.IsOwner(), owner);
            EXPECT_EQ(h.GetPermissions(), owner ? -4 : f->p);
        }
    }
}

TEST(StandardSecurityHandler, WrongPasswordIsRefusedWithoutShowingIt)
{
    // The last of these files has an empty user password, so it also shows that a wrong password
    // does not fall back to the empty one.
    for (const SampleFile* f : {&kRc4_40, &kRc4_128, &kAes128, &kAes128Empty}) {
        SCOPED_TRACE(f->name);
        COS::StandardSecurityHandler h(std::string("secretword"));
        const Bast::Errors e = Catch([&] { Open(h, *f); });
        EXPECT_EQ(e.LastCode(), "Varn::ERR_PDF_WRONG_PASSWORD");
        // Searching for the first six letters also finds a password that was cut short in the
        // message.
        EXPECT_EQ(e.ToString(true).find(L"secret"), std::wstring::npos);
        // Asking for the key after a failed open does not throw; it just yields nothing.
        std::string key;
        h.GetCreatedKey(key);
        EXPECT_TRUE(key.empty());
    }
}

// Typed text goes through PDFDocEncoding, with Latin-1 for the rest, and only
// its first 32 characters count.
TEST(StandardSecurityHandler, PasswordFromText)
{
    struct Case {
        std::wstring text;
        std::string bytes;
    };
    // Worked through the third case: U+2022 becomes 0x80, U+0152 becomes 0x96, and U+00E9 keeps
    // its Latin-1 value 0xE9. In the fourth, U+0080 also becomes 0x80, so two different texts can
    // give the same password bytes. The last case has its unmappable character in position 33,
    // past the cut, so it must not raise an error.
    const Case cases[] = {
        {L"", ""},
        {L"dev", "dev"},
        {L"\u2022\u0152\u00e9", "\x80\x96\xe9"},  // bullet and OE ligature have PDFDocEncoding codes
        {L"\u0080\u009f", "\x80\x9f"},           // no PDFDocEncoding code: Latin-1
        {std::wstring(40, L'x'), std::string(32, 'x')},
        {std::wstring(32, L'x') + L"\u4e2d", std::string(32, 'x')},  // cut before it matters
    };
    for (const Case& c : cases) EXPECT_EQ(COS::PasswordFromText(c.text), c.bytes);

    for (const std::wstring& bad : {std::wstring(L"a\u4e2d"), std::wstring(1, wchar_t(0xD800))}) {
        const Bast::Errors e = Catch([&] { COS::PasswordFromText(bad); });
        EXPECT_EQ(e.LastCode(), "Varn::ERR_CANNOT_MAP_CHARACTER");
        // The error must not say which character failed, since that is a piece of the password.
        EXPECT_TRUE(e.back().Data1.empty());
    }

    // The wide constructor goes through the text conversion, which must end in the same bytes as
    // the narrow "dev".
    COS::StandardSecurityHandler wide(std::wstring(L"dev"));
    EXPECT_NO_THROW(Open(wide, kRc4_128));
}

// Password bytes are taken as they are, any value, and cut after 32 bytes:
// "dev" padded to 32 bytes (the padding holds 0x00, 0x80 and 0xFF) and
// followed by more is still "dev".
TEST(StandardSecurityHandler, PasswordBytesAreCutTo32)
{
    // 3 password bytes and 29 padding bytes make 32, so the 4 bytes of "tail" fall past the cut
    // and no further padding is added.
    COS::StandardSecurityHandler h(COS::PadPassword("dev") + "tail");
    EXPECT_NO_THROW(Open(h, kAes128));
    EXPECT_FALSE(h.IsOwner());
}

// Each case starts from a dictionary that opens with "dev" and changes one thing, the V argument
// or an entry or two, so the error can be put down to that change.
TEST(StandardSecurityHandler, MalformedEncryptDictionaries)
{
    using Mutate = std::function<void(COS::Dictionary&)>;
    // The returned function runs later, in the loop, so it holds copies of the key and the value.
    // The cases named "no ..." pass a null value for the entry.
    auto set = [](const char* key, COS::ObjectPtr value) -> Mutate {
        return [=](COS::Dictionary& d) { d.Set(key, value); };
    };
    // A null data1 or data2 means that the detail of the error is not checked, not that it is
    // empty.
    struct Case {
        const char* what;
        Mutate mutate;
        int v;
        const char* code;
        const wchar_t* data1;
        const wchar_t* data2;
    };
    // Length counts bits here: 44 is no multiple of 8, 136 exceeds 128, and 16 is below 40 and is
    // not taken as bytes. Of the R and V pairs, 2 goes with 0 or 1, 3 with 1 or 2, and 4 with 4;
    // other pairs are named in the error, V as given in the argument. Revisions and versions that
    // are known but not handled get their own code, and that comes ahead of the range check: V 5
    // with Length 256 is unsupported, not a syntax error.
    const Case cases[] = {
        {"no Filter", set("Filter", nullptr), 2, "Varn::ERR_PDF_STRUCTURE", nullptr, nullptr},
        {"Filter string", set("Filter", COS::NewString("Standard")), 2, "Varn::ERR_PDF_SYNTAX", nullptr, nullptr},
        {"Filter empty", set("Filter", COS::NewName("")), 2, "Varn::ERR_PDF_SYNTAX", nullptr, nullptr},
        {"SubFilter string", set("SubFilter", COS::NewString("x")), 2, "Varn::ERR_PDF_SYNTAX", nullptr, nullptr},
        {"other handler", set("Filter", COS::NewName("FOPN_foweb")), 2, "Varn::ERR_PDF_INCOMPATIBLE_SEC_HANDLER",
         nullptr, nullptr},
        {"Length 44", set("Length", Num(44)), 2, "Varn::ERR_PDF_SYNTAX", nullptr, nullptr},
        {"Length 136", set("Length", Num(136)), 2, "Varn::ERR_PDF_SYNTAX", nullptr, nullptr},
        {"Length 16 bytes", set("Length", Num(16)), 2, "Varn::ERR_PDF_SYNTAX", nullptr, nullptr},
        {"Length real", set("Length", COS::NewObject(128.5)), 2, "Varn::ERR_PDF_SYNTAX", nullptr, nullptr},
        {"Length reference", set("Length", COS::NewObject(COS::ObjID(7, 0))), 2, "Varn::ERR_PDF_SYNTAX", nullptr,
         nullptr},
        // Without R the revision follows from V and the password is checked
        // as for it: none is taken on trust.
        {"no R, V unknown", set("R", nullptr), 7, "Varn::ERR_PDF_SYNTAX", L"R", nullptr},
        {"no R, V 1 on a revision-3 file", set("R", nullptr), 1, "Varn::ERR_PDF_WRONG_PASSWORD", nullptr, nullptr},
        {"R 1", set("R", Num(1)), 2, "Varn::ERR_PDF_SYNTAX", nullptr, nullptr},
        {"R name", set("R", COS::NewName("3")), 2, "Varn::ERR_PDF_SYNTAX", nullptr, nullptr},
        {"R 5", set("R", Num(5)), 5, "Varn::ERR_PDF_UNSUPPORTED_FEATURE", nullptr, nullptr},
        {"R 6 Length 256", [](COS::Dictionary& d) { d.Set("R", Num(6)); d.Set("Length", Num(256)); }, 5,
         "Varn::ERR_PDF_UNSUPPORTED_FEATURE", nullptr, nullptr},
        {"V 5 alone", set("Length", Num(256)), 5, "Varn::ERR_PDF_UNSUPPORTED_FEATURE", nullptr, nullptr},
        {"O short", set("O", COS::NewString(std::string(31, 'o'))), 2, "Varn::ERR_PDF_SYNTAX", L"O", nullptr},
        {"O name", set("O", COS::NewName("o")), 2, "Varn::ERR_PDF_SYNTAX", L"O", nullptr},
        {"no U", set("U", nullptr), 2, "Varn::ERR_PDF_SYNTAX", L"U", nullptr},
        {"P real", set("P", COS::NewObject(-4.5)), 2, "Varn::ERR_PDF_SYNTAX", L"P", nullptr},
        {"R 4 V 2", set("R", Num(4)), 2, "Varn::ERR_PDF_SYNTAX", L"4", L"2"},
        {"R 3 V 4", set("R", Num(3)), 4, "Varn::ERR_PDF_SYNTAX", L"3", L"4"},
        {"R 2 V 2", set("R", Num(2)), 2, "Varn::ERR_PDF_SYNTAX", L"2", L"2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the mutation edits it in place.
        COS::Object dict = EncryptDict(kRc4_128);
        c.mutate(dict.GetDictionary());
        COS::StandardSecurityHandler h(std::string("dev"));
        const Bast::Errors e = Catch([&] { Open(h, kRc4_128, dict, c.v); });
        EXPECT_EQ(e.LastCode(), c.code);
        if (c.data1) {
            EXPECT_EQ(e.back().Data1, c.data1);
        }
        if (c.data2) {
            EXPECT_EQ(e.back().Data2, c.data2);
        }
        // The sample file has 128-bit keys, so a length taken over before the open failed would
        // show up as 128.
        EXPECT_EQ(h.GetKeyLength(), 40u);  // a failed open changes no key state
    }

    // EncryptMetadata is read from PDF 1.5 and for revision 4.
    COS::Object dict = EncryptDict(kAes128);
    // The sample is a revision 4 file with version code 6, so the entry is read, and a name in
    // place of a boolean is an error.
    dict.GetDictionary().Set("EncryptMetadata", COS::NewName("false"));
    COS::StandardSecurityHandler h(std::string("dev"));
    EXPECT_EQ(Catch([&] { Open(h, kAes128, dict, 4); }).LastCode(), "Varn::ERR_PDF_SYNTAX");
}

TEST(StandardSecurityHandler, AcceptedVariants)
{
    struct Case {
        const char* what;
        const SampleFile* file;
        const char* removed;
        int v;
        unsigned keyLength;
    };
    // The crypt filter gives its Length in bytes, so 16 there means 128 bits. With neither that
    // nor a Length entry, the key has 40 bits.
    const Case cases[] = {
        {"R 3 with V 1", &kRc4_128, nullptr, 1, 128},
        {"R 2 with V 0", &kRc4_40, nullptr, 0, 40},
        {"no Length: 40 bits", &kRc4_40, "Length", 1, 40},
        {"V 4 without Length: the crypt filter's", &kAes128, "Length", 4, 128},
        {"no R, V 1: revision 2", &kRc4_40, "R", 1, 40},
        {"no R, V 2: revision 3", &kRc4_128, "R", 2, 128},
        {"no R, V 4: revision 4", &kAes128, "R", 4, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        COS::Object dict = EncryptDict(*c.file);
        if (c.removed) dict.GetDictionary().Remove(c.removed);
        COS::StandardSecurityHandler h(std::string("dev"));
        ASSERT_NO_THROW(Open(h, *c.file, dict, c.v));
        EXPECT_EQ(h.GetKeyLength(), c.keyLength);
        std::string key;
        h.GetCreatedKey(key);
        // Comparing the key proves that the value filled in for a removed entry was the right one,
        // not merely that the open was let through.
        EXPECT_EQ(ToHex(key), c.file->fileKey);
    }
}

// Identifiers of any length take part in the key: an 8-byte one works when O
// and U were made with it.
TEST(StandardSecurityHandler, FileIdentifierOfAnyLength)
{
    const std::string id = "8bytesID";
    const std::string o = Bytes(kO128);
    // O is borrowed from a sample file and was not made for "pw". That does no harm, because for
    // the user password O is just bytes that go into the hash.
    for (int r : {2, 3, 4}) {
        SCOPED_TRACE(r);
        const std::string u = r == 2 ? COS::Encrypt_Algorithm_3_4("pw", id, 128, r, o, -4, true)
                                     : COS::Encrypt_Algorithm_3_5("pw", id, 128, r, o, -4, true);
        // From revision 3 on, U holds 16 bytes that count and 16 of filler. The sample files have
        // other filler than these zeros and open as well, so the handler must compare only the
        // first half.
        if (r != 2) {
            EXPECT_EQ(u.substr(16), std::string(16, '\0'));
        }
        COS::Object dict = EncryptDict(kRc4_128);
        dict.GetDictionary().Set("R", Num(r));
        dict.GetDictionary().Set("U", COS::NewString(u));
        COS::StandardSecurityHandler h(std::string("pw"));
        // V follows the revision: 1 for 2, 2 for 3 and 4 for 4, pairs the handler accepts.
        EXPECT_NO_THROW(h.OnDocumentOpen(dict, 6, id, "", r == 2 ? 1 : r == 3 ? 2 : 4));
        std::string key;
        h.GetCreatedKey(key);
        EXPECT_EQ(key, COS::Encrypt_Algorithm_3_2("pw", id, 128, r, o, -4, true));
    }
}

// Revision 4 with EncryptMetadata false adds FF FF FF FF to the key hash.
TEST(StandardSecurityHandler, UnencryptedMetadataChangesTheKey)
{
    const std::string o = Bytes(kO128), id = Bytes(kID);
    const std::string u = COS::Encrypt_Algorithm_3_5("pw", id, 128, 4, o, -4, false);
    // If both keys were equal, the open below would pass even with a handler that ignores the
    // flag.
    EXPECT_NE(COS::Encrypt_Algorithm_3_2("pw", id, 128, 4, o, -4, false),
              COS::Encrypt_Algorithm_3_2("pw", id, 128, 4, o, -4, true));
    COS::Object dict = EncryptDict(kAes128);
    // U depends on the key, so the sample's own U would be refused once the flag is false.
    dict.GetDictionary().Set("U", COS::NewString(u));
    dict.GetDictionary().Set("EncryptMetadata", COS::NewObject(false));
    COS::StandardSecurityHandler h(std::string("pw"));
    EXPECT_NO_THROW(Open(h, kAes128, dict, 4));
    std::string key;
    h.GetCreatedKey(key);
    EXPECT_EQ(key, COS::Encrypt_Algorithm_3_2("pw", id, 128, 4, o, -4, false));
}

TEST(StandardSecurityHandler, CreateReproducesTheOpenedEncryption)
{
    COS::StandardSecurityHandler h(std::string("dev"));
    COS::Object out;
    // The handler can only write out an encryption it has opened; it makes no new one.
    EXPECT_EQ(Catch([&] { h.OnDocumentCreate(out, 4, Bytes(kID), ""); }).LastCode(),
              "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");

    Open(h, kRc4_128);
    // The second identifier may change between opening and saving, as it does not enter the key.
    h.OnDocumentCreate(out, 4, Bytes(kID), "another second id");
    EXPECT_EQ(out, EncryptDict(kRc4_128));
    COS::Object o2;
    // The first identifier is part of the key, so under another one the stored O and U would no
    // longer fit.
    EXPECT_EQ(Catch([&] { h.OnDocumentCreate(o2, 4, "other", ""); }).LastCode(),
              "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
    // A higher version (cross-reference streams need 1.5) keeps the key...
    COS::Object o5;
    EXPECT_NO_THROW(h.OnDocumentCreate(o5, 5, Bytes(kID), ""));
    EXPECT_EQ(o5, EncryptDict(kRc4_128));
    // ...unless it makes an ignored EncryptMetadata count.
    COS::Object plainMeta = EncryptDict(kRc4_128);
    plainMeta.GetDictionary().Set("EncryptMetadata", COS::NewObject(false));
    COS::StandardSecurityHandler r3(std::string("dev"));
    // The file opens with version code 4, where the entry is ignored, so the key was made as if
    // metadata were encrypted. Written as version 5, a reader would take the entry into account
    // and arrive at another key.
    ASSERT_TRUE(Catch([&] { Open(r3, kRc4_128, plainMeta, kRc4_128.v); }).empty());
    EXPECT_EQ(Catch([&] { r3.OnDocumentCreate(o2, 5, Bytes(kID), ""); }).LastCode(),
              "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");

    // A failed open leaves nothing to reproduce.
    COS::StandardSecurityHandler wrong(std::string("nope"));
    EXPECT_FALSE(Catch([&] { Open(wrong, kRc4_128); }).empty());
    EXPECT_EQ(Catch([&] { wrong.OnDocumentCreate(out, 4, Bytes(kID), ""); }).LastCode(),
              "Varn::ERR_OBJ_NOT_SUPPORTED_OPERATION");
}

TEST(StandardSecurityHandler, CryptFilterKey)
{
    COS::StandardSecurityHandler h128(std::string("dev"));
    Open(h128, kAes128);
    COS::StandardSecurityHandler h40(std::string("dev"));
    Open(h40, kRc4_40);

    struct Case {
        COS::ObjectPtr length;  // empty: no Length
        bool on128;
        const char* code;       // nullptr: the file key
    };
    // A crypt filter's Length may be in bytes (5 to 16) or bits (40 to 128 in steps of 8), so 16
    // and 128 both mean the 128-bit file key. A well-formed length that differs from the file
    // key's, such as 5 on the 128-bit file, is not implemented, while 17, 44 and 256 fit neither
    // unit and are syntax errors.
    const Case cases[] = {
        {Num(16), true, nullptr},
        {Num(128), true, nullptr},
        {nullptr, true, nullptr},
        {Num(5), false, nullptr},
        {Num(40), false, nullptr},
        {Num(16), false, "Varn::ERR_NOT_IMPLEMENTED"},
        {Num(5), true, "Varn::ERR_NOT_IMPLEMENTED"},
        {Num(4), true, "Varn::ERR_PDF_SYNTAX"},
        {Num(17), true, "Varn::ERR_PDF_SYNTAX"},
        {Num(44), true, "Varn::ERR_PDF_SYNTAX"},
        {Num(256), true, "Varn::ERR_PDF_SYNTAX"},
        {COS::NewObject(COS::ObjID(3, 0)), true, "Varn::ERR_PDF_SYNTAX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.length ? c.length->Text() : std::string("none")) + (c.on128 ? " on 128" : " on 40"));
        COS::Object filter;
        filter.MakeDictionary();
        filter.GetDictionary().Set("CFM", COS::NewName("AESV2"));
        if (c.length) filter.GetDictionary().Set("Length", c.length);
        COS::StandardSecurityHandler& h = c.on128 ? h128 : h40;
        std::string key;
        const Bast::Errors e = Catch([&] { h.GetEncryptionKey(filter, key); });
        if (c.code) {
            EXPECT_EQ(e.LastCode(), c.code);
        } else {
            EXPECT_TRUE(e.empty());
            EXPECT_EQ(ToHex(key), c.on128 ? kAes128.fileKey : kRc4_40.fileKey);
        }
    }

    COS::Object obj;
    EXPECT_EQ(Catch([&] { h128.Decrypt(obj, obj, COS::ObjID(1, 0)); }).LastCode(), "Varn::ERR_PDF_STRUCTURE");
}

// The padding string of the standard, and the argument checks of the key
// algorithms.
TEST(KeyAlgorithms, PaddingAndXor)
{
    EXPECT_EQ(ToHex(COS::PadPassword("")), "28bf7f20dcef9844d386e1df6054b3f17c49251d70ecaeea260402c5bb9e582a");
    EXPECT_EQ(COS::PadPassword(std::string(40, 'a')), std::string(32, 'a'));
    // The padding starts over from its first byte after the password: "ab" is 61 62, then 28 BF.
    EXPECT_EQ(COS::PadPassword("ab").substr(0, 4), Bytes("6162" "28bf"));
    // Each byte is combined with the same value: 00 gives 13, FF gives EC, 10 gives 03.
    EXPECT_EQ(COS::XorBytes(Bytes("00ff10"), 0x13), Bytes("13ec03"));

    const std::string o = Bytes(kO128);
    // Lengths must be 40 to 128 bits in steps of 8, revisions 2 to 4; each pair breaks one of
    // these rules.
    for (auto [length, revision] : {std::pair{39u, 3}, std::pair{136u, 3}, std::pair{128u, 1}, std::pair{128u, 5}}) {
        // The init-captures copy the two values because C++17 does not let a lambda capture
        // structured bindings.
        EXPECT_EQ(Catch([&, length = length, revision = revision] { COS::Encrypt_Algorithm_3_2("", "", length, revision, o, 0, true); }).LastCode(),
                  "Varn::ERR_WRONG_PARAM");
    }
    // O must be a full 32 bytes.
    EXPECT_EQ(Catch([&] { COS::Encrypt_Algorithm_3_2("", "", 128, 3, "short", 0, true); }).LastCode(),
              "Varn::ERR_WRONG_PARAM");
}
