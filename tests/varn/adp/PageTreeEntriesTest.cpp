// The page-tree entries held flat against the entries read as a dictionary:
// wherever the flat read answers, it holds what the dictionary holds under
// each key, and the page-tree class test gives the same answer on both.
#include "tests/varn/cos/DocumentTestUtil.h"

#include <cstdio>

#include "varn/adp/PageTree.h"

using namespace DocumentTest;

namespace {

namespace ADP = Corvane::Varn::ADP;
using E = COS::PageTreeEntries;

// The order here must be the order of the keys in E. The loop in Agree uses one index both to look
// up a name in this table and, cast to E::Key, to pick the flat entry, so swapping two names would
// compare, say, the flat Kids with the dictionary's Contents.
constexpr std::string_view kKeys[E::kKeys] = {"Type",     "Kids",    "Contents", "Parent",
                                              "MediaBox", "CropBox", "Rotate",   "UserUnit"};

// Seventeen significant digits are enough to tell two different doubles apart, so equal text means
// equal values: 0.1 comes out as 0.10000000000000001. Negative zero prints as "-0", so a box that
// loses the sign of a zero also shows up as a difference.
std::string Number(double v)
{
    // The longest text %.17g gives is about 24 characters (sign, point, 17 digits and a
    // three-digit exponent), so 40 bytes are never cut short.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// What the flat form holds of a value of the dictionary, in the flat form's terms.
std::string FromDictionary(std::size_t k, const COS::ObjectPtr& v)
{
    // A key the dictionary lacks comes back as a null pointer and gets the same text as
    // Kind::Absent.
    if (!v) return "-";
    switch (v->GetKind()) {
    case COS::Object::Kind::Name:
        // Only the name under Type is compared by its text, and only as far as Page, Pages or
        // something else. Under any other key, that the value is a name is all that is compared.
        if (k != E::kType) return "name";
        return v->Text() == "Page" ? "name Page" : v->Text() == "Pages" ? "name Pages" : "name other";
    case COS::Object::Kind::Reference:
        return "ref " + std::to_string(v->GetID().number) + " " + std::to_string(v->GetID().generation);
    case COS::Object::Kind::Number: {
        // Rotate is the one number whose value is compared. A UserUnit of 2 and one of 3 both give
        // "number".
        if (k != E::kRotate) return "number";
        try {
            return "number " + std::to_string(v->ToInt());
        } catch (const Bast::Errors&) {
            // A conversion that throws corresponds to rotatePlain being false on the flat side, so
            // a refused rotation is a result to agree on and not a test failure.
            return "number refused";
        }
    }
    case COS::Object::Kind::Array: {
        const COS::Array& a = v->GetArray();
        std::string out = a.Empty() ? "array empty" : "array";
        // For Kids, Contents and the other keys that are not boxes, only whether the array is
        // empty is compared, not what it holds.
        if (k != E::kMediaBox && k != E::kCropBox) return out;
        std::string values;
        // A box counts as plain when it has exactly four elements and each is a number that
        // converts. The loop stops at the first that does not, and the values gathered so far are
        // dropped: [0 0 5 5] gives "array 0 0 5 5", [0 0 612] gives "array not plain" and [] gives
        // "array empty not plain".
        bool plain = a.Count() == 4;
        for (std::size_t i = 0; i < a.Count() && plain; ++i) {
            const COS::ObjectPtr e = a.Get(i);
            plain = e && e->IsNumber();
            try {
                if (plain) values += " " + Number(e->ToDouble());
            } catch (const Bast::Errors&) {
                plain = false;
            }
        }
        return out + (plain ? values : " not plain");
    }
    case COS::Object::Kind::Dictionary:
    case COS::Object::Kind::Boolean:
        return "other";
    // FromFlat has no text starting with "unexpected", so a kind not handled above makes the
    // comparison fail and names the kind in the message.
    default:
        return std::string("unexpected ") + COS::GetKindName(v->GetKind());
    }
}

// Each branch must spell its result exactly as FromDictionary does, since the two are compared as
// strings. A change of wording in one has to be made in the other.
std::string FromFlat(std::size_t k, const E& e)
{
    const E::Key key = static_cast<E::Key>(k);
    switch (e.Of(key)) {
    case E::Kind::Absent:
        return "-";
    case E::Kind::Name:
        if (k != E::kType) return "name";
        return e.typeName == E::TypeName::Page    ? "name Page"
               : e.typeName == E::TypeName::Pages ? "name Pages"
                                                  : "name other";
    case E::Kind::Reference:
        // The ids are held per key and are read here only once the kind says the entry is a
        // reference. The reference itself is compared, not the object it leads to.
        return "ref " + std::to_string(e.ids[k].number) + " " + std::to_string(e.ids[k].generation);
    case E::Kind::Number:
        if (k != E::kRotate) return "number";
        return e.rotatePlain ? "number " + std::to_string(e.rotate) : "number refused";
    case E::Kind::Array: {
        std::string out = e.emptyArray[k] ? "array empty" : "array";
        if (k != E::kMediaBox && k != E::kCropBox) return out;
        // The flat form has box slots for two keys only, so the key index cannot be used directly:
        // MediaBox is slot 0 and CropBox slot 1.
        const std::size_t b = k == E::kMediaBox ? 0 : 1;
        if (!e.boxPlain[b]) return out + " not plain";
        for (const double v : e.box[b]) out += " " + Number(v);
        return out;
    }
    case E::Kind::Other:
        return "other";
    }
    // Reached only for a kind outside the cases above. FromDictionary never returns this text, so
    // it shows as a mismatch.
    return "?";
}

// Agree holds the comparison the tests share and File builds the file it expects. A mismatch is
// recorded without ending the test, so the loops go on to their other inputs, and the returned
// bool lets a test check or count how often the flat read answered.
class PageTreeEntriesFlat : public DocumentFixture {
protected:
    // Object 3 of a file with the body given, read both ways; true when the
    // flat read answered. Every answer of the flat read is checked.
    bool Agree(const std::string& file, bool keepDangling = false)
    {
        COS::DocumentOptions options;
        options.keepDanglingReferences = keepDangling;
        auto doc = Open(file, false, nullptr, options);
        const std::uint64_t number = 3;
        const COS::ObjID id(number, 0);
        E flat;
        const bool answered = doc->ReadPageTreeEntries(id, flat);
        const COS::ObjectPtr dict = doc->ReadDictionaryEntries(id, kKeys);
        // Giving up is allowed here, so nothing is compared. Whether giving up was right for this
        // body is for the caller to judge from the result.
        if (!answered) return false;
        EXPECT_TRUE(dict) << "the flat read answered where the entries read did not";
        // The failure is already recorded above. Returning here keeps the loop from using a null
        // dictionary while still reporting that the flat read answered.
        if (!dict) return true;
        for (std::size_t k = 0; k < E::kKeys; ++k)
            EXPECT_EQ(FromFlat(k, flat), FromDictionary(k, dict->GetDictionary().Get(kKeys[k]))) << kKeys[k];
        EXPECT_EQ(ADP::PageTreeClassOf(flat), ADP::PageTreeClassOf(*dict));
        return true;
    }
    // The body goes in as object 3, the number Agree reads. Object 2 exists, so "2 0 R" in a body
    // names a real object, while "99 0 R" names a missing one.
    static std::string File(const std::string& body)
    {
        PdfBuilder b;
        b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>").Add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>").Add(3, body);
        return b.Build();
    }
};

TEST_F(PageTreeEntriesFlat, AgreeWithTheEntriesRead)
{
    std::string deep = "<< /Type /Page /MediaBox ";
    // Forty arrays inside one another, well past the nesting the reads step over.
    for (int i = 0; i < 40; ++i) deep += "[";
    for (int i = 0; i < 40; ++i) deep += "]";
    deep += " >>";
    std::string numbers;
    // Puts 1200 characters ahead of Type and Rotate in the case that uses it.
    for (int i = 0; i < 600; ++i) numbers += "1 ";
    struct Case {
        const char* name;
        std::string body;
        bool answered;  // by the flat read
    };
    // An entry with true also has every key and the class compared inside Agree. One with false
    // checks only that the flat read gave up.
    const std::vector<Case> cases = {
        {"page", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 2 0 R >> >> "
                 "/Contents 2 0 R >>", true},
        {"node", "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 /Rotate 90 /CropBox [1 2 3 4] >>", true},
        {"no white space", "<</Type/Page/MediaBox[0 0 5 5]/Parent 2 0 R/Extra<</A[1/B]>>>>", true},
        {"numbers of every form", "<< /MediaBox [.5 +1 -0.5 792.] /CropBox [-.0 0. +0 -0] /Rotate -90 >>", true},
        {"numbers a conversion refuses", "<< /MediaBox [1-2 0 5 5] /CropBox [0 0 . 5] /Rotate 1.2.3 /Type /Page >>",
         true},
        {"rotations", "<< /Type /Page /Rotate 450.7 /UserUnit 2 >>", true},
        {"rotation beyond 64 bits", "<< /Type /Page /Rotate 99999999999999999999 >>", true},
        {"huge box", "<< /Type /Page /MediaBox [0 0 1" + std::string(400, '0') + " 5] >>", true},
        {"null values", "<< /Type null /Kids null /Rotate null /MediaBox [0 0 1 1] /Parent null >>", true},
        {"references to missing objects", "<< /Parent 99 0 R /Contents 0 0 R /Kids [99 0 R] /Type /Page >>", true},
        {"references everywhere", "<< /Parent 2 0 R /MediaBox 2 0 R /CropBox [2 0 R 0 1 1] /Rotate 2 0 R "
                                  "/UserUnit 2 0 R /Kids 2 0 R /Contents [2 0 R] >>", true},
        {"generations with leading zeros", "<< /Type /Page /Parent 2 0000 R /Contents 2 1 R >>", true},
        {"boxes of other lengths and kinds", "<< /MediaBox [0 0 612] /CropBox [0 0 1 1 1] /Contents << >> >>", true},
        {"boxes of names, booleans, nulls and arrays", "<< /MediaBox [0 0 /A 1] /CropBox [0 true null [1]] >>", true},
        {"dictionary values", "<< /Type /Page /Parent << /Type /Pages >> /MediaBox << /A 1 >> /Rotate true >>", true},
        {"empty and spaced arrays", "<< /Type /Page /Kids [ \n\r\t ] /Contents [] >>", true},
        {"a page with kids is a node", "<< /Type /Page /Kids [2 0 R] >>", true},
        {"a node with contents is a page", "<< /Type /Pages /Contents 2 0 R /Kids [2 0 R] >>", true},
        {"no type: kids", "<< /Kids [] >>", true},
        {"no type: a box", "<< /MediaBox [0 0 1 1] >>", true},
        {"no type, no keys", "<< /Resources << >> >>", true},
        {"another type", "<< /Type /Catalog /Kids [2 0 R] >>", true},
        {"types close to these", "<< /Type /Pagess >>", true},
        {"empty dictionary", "<< >>", true},
        {"longer than one read", "<< /X [" + numbers + "] /Type /Page /Rotate 90 >>", true},
        // Left to the entries read (which answers for some of them).
        {"key given twice", "<< /Rotate 90 /Type /Page /Rotate 180 >>", false},
        {"type given twice", "<< /Type /Page /Type /Pages >>", false},
        {"type by reference", "<< /Type 2 0 R /MediaBox [0 0 1 1] >>", false},
        {"type a number", "<< /Type 5 /Kids [] >>", false},
        {"type an array", "<< /Type [/Page] >>", false},
        {"string", "<< /Type /Page /T (a) >>", false},
        {"comment", "<< /Type /Page % a note\n /Rotate 90 >>", false},
        {"escape in a name", "<< /Type /Pa#67e >>", false},
        {"stream", "<< /Length 3 >>\nstream\nabc\nendstream", false},
        {"keyword", "<< /Type /Page /Rotate foo >>", false},
        {"reference number out of range", "<< /Parent 99999999999999999999 0 R >>", false},
        {"generation of five digits", "<< /Type /Page /Parent 2 65537 R >>", false},
        {"unclosed", "<< /Type /Page /Rotate 90", false},
        {"nested too deep", deep, false},
        {"no dictionary", "[1 2 3]", false},
    };
    // Both with references to missing objects dropped and kept (as the
    // store keeps them).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Agree(File(c.body)), c.answered);
        EXPECT_EQ(Agree(File(c.body), true), c.answered);
    }

    // Documents the flat read leaves alone, as the entries read does.
    const std::string file = File("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>");
    E flat;
    // The same file and object are answered here first, so the refusals that follow come from the
    // one thing each changes: how the file is opened, the generation, or the object number.
    EXPECT_TRUE(Open(file)->ReadPageTreeEntries(COS::ObjID(3, 0), flat));
    EXPECT_FALSE(Open(file, true)->ReadPageTreeEntries(COS::ObjID(3, 0), flat));
    EXPECT_FALSE(Open(file)->ReadPageTreeEntries(COS::ObjID(3, 1), flat));
    EXPECT_FALSE(Open(file)->ReadPageTreeEntries(COS::ObjID(9, 0), flat));
}

// Every cut of a few dictionaries (the object then ends early, or runs into
// the next one), and every cut of a whole file (read as its rebuild gives
// it): the flat read answers only as the entries read does.
TEST_F(PageTreeEntriesFlat, AgreeOverEveryCut)
{
    const std::vector<std::string> bodies = {
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 2 0 R >> >> "
        "/Contents 2 0 R /Rotate 90 >>",
        "<</Type/Pages/Kids[3 0 R 2 0 R]/CropBox[-1.5 +2 3. .4]/Rotate -270/UserUnit 1>>",
        "<< /MediaBox [0 0 5 5] /Kids [] /Contents [2 0 R 99 0 R] /Type null >>",
    };
    // Counts only the reads with default options. Adding the second Agree as well would give two
    // for each whole body, six instead of three.
    std::size_t answered = 0;
    for (const std::string& body : bodies) {
        // Runs from the empty body to the whole one, both included. The whole body has to be among
        // them, as it is the cut expected to be answered.
        for (std::size_t n = 0; n <= body.size(); ++n) {
            SCOPED_TRACE(body.substr(0, n));
            answered += Agree(File(body.substr(0, n))) ? 1 : 0;
            Agree(File(body.substr(0, n)), true);
        }
    }
    // The whole dictionaries and no cut shorter than them.
    EXPECT_EQ(answered, bodies.size());

    const std::string whole = File(bodies[0]);
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string cut = whole.substr(0, n);
        // A cut that does not open has nothing to read and is skipped. For the rest no count is
        // expected, only that the two reads agree.
        if (OpenError(cut).empty()) {
            Agree(cut);
            Agree(cut, true);
        }
    }
}

// Dictionaries put together from pieces of every syntax the stepping over
// meets, and of much it gives up on (comments, strings, escapes, hex
// strings, streams, keywords, refused references, nesting at and past its
// limit), whole and cut short: wherever the entries read answers, each
// entry is the whole read's and no other is there, and the flat read agrees
// with the entries read. Both reads answer, and give up, often enough to
// tell.
TEST_F(PageTreeEntriesFlat, GeneratedDictionariesAgreeWithTheWholeRead)
{
    // With the depths given below, nested(30), nested(31) and nested(32) put their innermost array
    // at depth 31, 32 and 33, on both sides of the limit.
    const auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + "1" + std::string(static_cast<std::size_t>(depth), ']'); };
    const auto dictionaries = [](int depth) {
        std::string out;
        for (int i = 0; i < depth; ++i) out += "<< /A ";
        out += "1";
        for (int i = 0; i < depth; ++i) out += " >>";
        return out;
    };
    // The object's own dictionary is at depth 1, its values one deeper.
    const std::vector<std::string> values = {
        "/Page", "/Pages", "/Catalog", "/Pa#67e", "/", "/A.b-c_d", "0", "-1.5", "+.5", "792.", "1-2", "..",
        "12345678901234567890", "99999999999999999999 0 R", "2 0 R", "2 00012 R", "2 65537 R", "99 0 R",
        "2\n0\rR", "2 0 Rx", "0 0 612", "true", "false", "null", "nul", "foo", "R", "(a string)", "(a \\) b)",
        "<00ff>", "<>", "<< >>", "<< /A 1 /B null /A 2 >>", "<</Font<</F1 2 0 R>>>>", "[ ]", "[]",
        "[1 2 0 R [null] /N]", "[0 0 612 792]", "[0 0 1]", "[0 0 1 1 1]", "[0 0 /A 1]", "[.5 +1 -0.5 792.]",
        "[2 0 R 0 1 1]", "% note\n 1", "1 % note\n", "{1}", ")", "> ", nested(30), nested(31), nested(32),
        dictionaries(30), dictionaries(31), dictionaries(32)};
    // The last five are not in kKeys and must not turn up in the entries read. Names are drawn
    // with repeats, so keys given twice occur as well.
    const std::vector<std::string> names = {"Type",     "Kids",   "Contents", "Parent",    "MediaBox", "CropBox",
                                            "Rotate",   "UserUnit", "Resources", "Count", "X", "Typ", "Type#20"};
    // The empty string lets tokens run together: "/Type", nothing and "0" make the single name
    // "/Type0". The null byte needs the count constructor, as the literal "\0" would give an empty
    // string.
    const std::vector<std::string> spaces = {" ", "", "\n", "\r\n ", "\t", std::string(1, '\0'), "\f "};
    const std::vector<std::string> endings = {" >>", ">>", ">>\nendobj", " >>\nstream\nabc\nendstream", "", " >",
                                              " >> /Extra"};
    // A fixed start makes the same dictionaries come up on each run, so a failure can be repeated.
    // A new start, or a change to the tables, also shifts the counts checked at the end.
    std::uint32_t state = 12345;
    const auto next = [&](std::size_t n) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after very few steps, so the lowest eight are
        // dropped before the remainder is taken. n must not be zero.
        return static_cast<std::size_t>((state >> 8) % n);
    };
    // The first two count the outcome of ReadDictionaryEntries, the third that of the flat read.
    std::size_t answered = 0, refused = 0, flatAnswered = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string body = "<<";
        const std::size_t entries = next(7);
        // Mostly plain values, so that many dictionaries are answered.
        const bool plain = next(3) != 0;
        for (std::size_t i = 0; i < entries; ++i) {
            body += spaces[next(spaces.size())] + "/" + names[next(names.size())] + spaces[next(spaces.size())];
            // In a plain round one draw in three takes index 6, 7 or 8, the numbers "0", "-1.5"
            // and "+.5", so values must keep these in place. The other draws use the whole table.
            const std::size_t v = plain ? next(3) == 0 ? 6 + next(3) : next(values.size()) : next(values.size());
            const std::string& value = values[v];
            // Marks values that would make a read give up, and plain rounds put a box in their
            // place. It does not catch them all: "<00ff>" still gets through, so some plain rounds
            // are refused too.
            const bool giveUp = value.find_first_of("%(){}#") != std::string::npos || value == "nul" ||
                                value == "foo" || value == "R" || value == "/" || value == "2 65537 R";
            body += plain && giveUp ? std::string("[0 0 612 792]") : value;
        }
        body += endings[next(endings.size())];
        // About one body in five is cut at a random length, from nothing to the whole.
        if (next(5) == 0) body = body.substr(0, next(body.size() + 1));
        SCOPED_TRACE(body);
        const std::string file = File(body);
        if (!OpenError(file).empty()) continue;
        auto doc = Open(file);
        const COS::ObjID id(3, 0);
        const COS::ObjectPtr part = doc->ReadDictionaryEntries(id, kKeys);
        if (!part) {
            ++refused;
        } else {
            ++answered;
            const COS::ObjectPtr whole = doc->ReadIndirectObjectInternal(id, false, true, true);
            ASSERT_TRUE(whole->IsDictionary());
            std::size_t present = 0;
            for (const std::string_view key : kKeys) {
                const COS::ObjectPtr mine = part->GetDictionary().Get(key), theirs = whole->GetDictionary().Get(key);
                // Has to stop the test on a difference, since the pointers are used just below
                // once one of them is known to be set.
                ASSERT_EQ(mine != nullptr, theirs != nullptr) << key;
                if (mine) {
                    EXPECT_TRUE(*mine == *theirs) << key;
                    ++present;
                }
            }
            // The loop looks only at the wanted keys. An entry such as Resources or Typ carried
            // along by mistake would show up only in this count.
            EXPECT_EQ(part->GetDictionary().Count(), present);
        }
        flatAnswered += Agree(file) ? 1 : 0;
        Agree(file, true);
    }
    // Guards against rounds that prove nothing: if nearly all were refused, or nearly all
    // answered, the comparisons above would pass without having tested the other outcome.
    EXPECT_GT(answered, 250u);
    EXPECT_GT(refused, 250u);
    EXPECT_GT(flatAnswered, 200u);
}

}  // namespace
