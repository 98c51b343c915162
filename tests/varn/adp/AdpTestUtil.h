/*
 * Lets tests resolve references without a real file: a test stores objects by number in a
 * FakeDocument, points at them with Ref and passes the document wherever an ObjectResolver is
 * expected. Put and Ref both fix the generation at 0, so Ref(5) finds what Put(5, ...) stored. The
 * builders nest, since Arr and Dict take the pointers the others return.
 */
#pragma once
// A table of indirect objects standing in for a document, and short builders
// for the COS values the tests feed in.

#include <initializer_list>
#include <map>
#include <string>

#include "tests/bast/ErrorPrinter.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/adp/Memory.h"
#include "varn/adp/ObjectResolver.h"
#include "varn/cos/Object.h"

namespace AdpTest {

using namespace Corvane;
namespace COS = Corvane::Varn::COS;

// A typed handle of the model.
template <class T>
using H = Varn::ADP::Memory::SwapablePtr<T>;

class FakeDocument : public Varn::ADP::ObjectResolver {
public:
    std::map<COS::ObjID, COS::ObjectPtr> objects;
    // Counts failed lookups too, as GetCOSObject raises it before checking its argument.
    int calls = 0;

    // A second Put under the same number replaces the first object.
    void Put(std::uint64_t number, COS::ObjectPtr object) { objects[COS::ObjID(number, 0)] = std::move(object); }

    Bast::Errors GetCOSObject(const COS::ObjectPtr& reference, COS::ObjectPtr& found) override
    {
        ++calls;
        // A null or direct object is an error here, not handed back as its own value; both error
        // returns leave found untouched.
        if (!reference || !reference->IsReference())
            return Bast::Errors(Varn::ToErrorInfo(Varn::ERR_WRONG_PARAM), "AdpTest::FakeDocument", 0);
        const auto it = objects.find(reference->GetID());
        if (it == objects.end())
            return Bast::Errors(Varn::ToErrorInfo(Varn::ERR_OBJECT_NOT_FOUND), "AdpTest::FakeDocument", 0);
        // Takes one step only: if 23 holds Ref(24), asking for 23 yields that reference,
        // unfollowed.
        found = it->second;
        return {};
    }
};

inline COS::ObjectPtr Num(const char* text)
{
    auto o = COS::NewObject();
    o->SetKind(COS::Object::Kind::Number);
    // The number is given as text, so a test chooses its exact spelling, such as 1.50.
    o->Text() = text;
    return o;
}
inline COS::ObjectPtr Ref(std::uint64_t number) { return COS::NewObject(COS::ObjID(number, 0)); }
inline COS::ObjectPtr Nm(const char* name) { return COS::NewName(name); }
inline COS::ObjectPtr Str(std::string bytes) { return COS::NewString(std::move(bytes)); }
inline COS::ObjectPtr Bool(bool value) { return COS::NewObject(value); }
inline COS::ObjectPtr Arr(std::initializer_list<COS::ObjectPtr> items)
{
    auto a = COS::NewArray();
    for (const auto& i : items) a->GetArray().PushBack(i);
    return a;
}
inline COS::ObjectPtr Dict(std::initializer_list<std::pair<const char*, COS::ObjectPtr>> entries)
{
    auto d = COS::NewDictionary();
    for (const auto& [k, v] : entries) d->GetDictionary().Set(k, v);
    return d;
}

// A stream holding data, with dictionary entries.
inline COS::ObjectPtr StreamOf(std::string data, std::initializer_list<std::pair<const char*, COS::ObjectPtr>> entries = {})
{
    COS::ObjectPtr s = COS::NewObject();
    // The bare object becomes a stream first, so that the entries below land in the stream's own
    // dictionary.
    s->MakeStream(std::move(data));
    for (const auto& [k, v] : entries) s->GetDictionary().Set(k, v);
    return s;
}

using Tavro::Test::CodeOf;

}  // namespace AdpTest
