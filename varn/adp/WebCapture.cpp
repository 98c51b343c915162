/*
 * Binds the web capture and slide show dictionaries to their members through key tables. Each
 * constructor hands the object to its base and then calls ReadKeys, which fills the members the
 * table names. The typed walk follows the same tables: a content set leads through SI to source
 * information, and from there through C to a command and its settings. The header only
 * forward-declares held types such as Date, so the tables stand here, after the includes.
 */
#include "varn/adp/WebCapture.h"

#include "varn/adp/Date.h"
#include "varn/adp/Placeholders.h"
#include "varn/adp/PageTree.h"
#include "varn/adp/Image.h"
#include "varn/adp/Walk.h"

namespace Corvane::Varn::ADP {

using WcCommand = Dictionary_WebCapture_Command;
// The bound is repeated in the header: a new key needs both changed, or the two declarations
// conflict and do not compile.
const KeyDef Dictionary_WebCapture_Command::keys[7] = {
    Key<&WcCommand::url>("URL"),
    Key<&WcCommand::levels>("L"),
    Key<&WcCommand::flags>("F"),
    Key<&WcCommand::postData>("P"),
    Key<&WcCommand::contentType>("CT"),
    Key<&WcCommand::headers>("H"),
    Key<&WcCommand::settings>("S"),
};

Dictionary_WebCapture_Command::Dictionary_WebCapture_Command(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    // Read here and not in the base constructor, which runs before this class's members are
    // constructed.
    ReadKeys(doc);
}

using WcInformation = Dictionary_WebCapture_Information;
const KeyDef Dictionary_WebCapture_Information::keys[2] = {
    Key<&WcInformation::version>("V"),
    Key<&WcInformation::commands>("C"),
};

Dictionary_WebCapture_Information::Dictionary_WebCapture_Information(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

using WcSource = Dictionary_SourceInformation;
const KeyDef Dictionary_SourceInformation::keys[5] = {
    Key<&WcSource::source>("AU"),
    Key<&WcSource::timeStamp>("TS"),
    Key<&WcSource::expiration>("E"),
    Key<&WcSource::submission>("S"),
    Key<&WcSource::command>("C"),
};

Dictionary_SourceInformation::Dictionary_SourceInformation(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

using WcContentSet = Dictionary_WebCapture_ContentSet;
// A key letter has its meaning only within one table: S is the subtype here, the settings in a
// command and the submission in source information.
const KeyDef Dictionary_WebCapture_ContentSet::keys[9] = {
    Key<&WcContentSet::subtype>("S"),
    Key<&WcContentSet::identifier>("ID"),
    Key<&WcContentSet::objects>("O"),
    Key<&WcContentSet::sources>("SI"),
    Key<&WcContentSet::contentType>("CT"),
    Key<&WcContentSet::timeStamp>("TS"),
    Key<&WcContentSet::title>("T"),
    Key<&WcContentSet::textIdentifier>("TID"),
    Key<&WcContentSet::resolution>("R"),
};

Dictionary_WebCapture_ContentSet::Dictionary_WebCapture_ContentSet(Document& doc, const COS::ObjectPtr& object)
    : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

using WcSlideshow = Dictionary_Slideshow;
const KeyDef Dictionary_Slideshow::keys[2] = {
    Key<&WcSlideshow::subtype>("Subtype"),
    Key<&WcSlideshow::startResource>("StartResource"),
};

Dictionary_Slideshow::Dictionary_Slideshow(Document& doc, const COS::ObjectPtr& object) : MediaDictionary(doc, object)
{
    ReadKeys(doc);
}

}  // namespace Corvane::Varn::ADP
