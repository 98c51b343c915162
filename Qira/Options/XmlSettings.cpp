/*
 * Stores typed settings as an XML tree by plugging a reader and a writer into QSettings.
 * XmlSettings splits each value into a type entry and a value entry; QSettings holds them as
 * slash-separated keys, and Sync makes it call WriteXmlSettings, which turns the key segments into
 * nested elements. ReadXmlSettings rebuilds the keys from the element path. The damage check walks
 * a file under the same limits without filling a map, and has to run before a save replaces the
 * file.
 */
#include "Qira/Options/XmlSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>
#include <vector>

namespace Corvane::Qira {

namespace {

// An XML name cannot start with a digit, but QSettings numbers array entries. The writer puts this
// prefix before such a segment and the reader takes it off, so "1" is stored as "_number_1".
const QString kNumberPrefix = QStringLiteral("_number_");
const QString kTypeKey = QStringLiteral("/_type_");
const QString kValueKey = QStringLiteral("/_value_");

bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// Combining marks (the vowel signs of Devanagari, Hebrew points, Arabic
// harakat) belong to names as XML has them.
bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}
bool IsElementName(const QString& name)
{
    // The empty test must come first because name[0] needs a character. "a-7" passes, while "-a"
    // and "7" fail on their first character.
    if (name.isEmpty() || !IsNameStart(name[0])) return false;
    for (QChar c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

// Characters XML 1.0 cannot hold are left out of a value.
QString XmlSafe(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const ushort u = c.unicode();
        // A character above U+FFFF is two code units and is kept only as a pair: for D83D DE00
        // both are copied and i moves past the second. A lone half falls to the next branch and is
        // dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) {
            continue;
        } else if (u >= 0x20 || u == 0x9 || u == 0xA || u == 0xD) {
            out += c;
        }
    }
    return out;
}

// One element of the tree to be written. children owns the nodes and keeps their order; byName
// points at the same nodes for lookup, and the pointers stay valid when the vector grows because
// each node has its own allocation.
struct TreeNode {
    QString name;
    bool hasText = false;
    QString text;
    std::vector<std::unique_ptr<TreeNode>> children;
    QHash<QString, TreeNode*> byName;

    TreeNode* Child(const QString& n)
    {
        auto it = byName.constFind(n);
        if (it != byName.constEnd()) return it.value();
        children.push_back(std::make_unique<TreeNode>());
        TreeNode* c = children.back().get();
        c->name = n;
        byName.insert(n, c);
        return c;
    }
};

}  // namespace

bool ReadXmlSettings(QIODevice& device, QSettings::SettingsMap& map)
{
    if (device.size() > kXmlSettingsMaxFileSize) return true;
    QXmlStreamReader reader(&device);
    // Element names are taken whole, a prefix and its colon included, and
    // an undeclared prefix is no error.
    reader.setNamespaceProcessing(false);
    QStringList path;  // the segments below the document element
    int depth = 0;     // open elements, the document element included
    int keys = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            if (depth == 1) break;
            // The document element counts as depth 1, so with a limit of 64 a key has at most 63
            // segments.
            if (depth > kXmlSettingsMaxDepth) {
                reader.skipCurrentElement();
                // skipCurrentElement also consumes the matching end tag, so the EndElement case
                // never sees it and depth must be lowered here. The name was not yet appended, so
                // path needs no change.
                --depth;
                break;
            }
            QString name = reader.qualifiedName().toString();
            if (name.startsWith(kNumberPrefix)) name.remove(0, kNumberPrefix.size());
            path.append(name);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (depth > 1) path.removeLast();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // The writer's indentation comes back as whitespace text; without this test it would
            // be stored as the value of the enclosing elements.
            if (depth >= 1 && !reader.isWhitespace()) {
                const QString key = path.join(QLatin1Char('/'));
                // Only a new key counts towards the limit. A repeated element overwrites the
                // earlier value, so the last one wins.
                if (!map.contains(key)) {
                    if (keys >= kXmlSettingsMaxKeys) return true;
                    ++keys;
                }
                map.insert(key, reader.text().toString());
            }
            break;
        default:
            break;
        }
    }
    // A parse error keeps what was read before it, like a truncated file.
    return true;
}

bool WriteXmlSettings(QIODevice& device, const QSettings::SettingsMap& map)
{
    TreeNode root;
    root.name = QStringLiteral("QiraSettings");
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Empty parts are kept so that a key such as "a//b" fails the name check instead of being
        // stored as "a/b".
        const QStringList parts = it.key().split(QLatin1Char('/'), Qt::KeepEmptyParts);
        std::vector<QString> names;
        bool valid = true;
        for (const QString& p : parts) {
            QString n = !p.isEmpty() && p[0].isDigit() ? kNumberPrefix + p : p;
            if (!IsElementName(n)) {
                valid = false;
                break;
            }
            names.push_back(n);
        }
        if (!valid) continue;  // a key no element can name is not stored
        TreeNode* node = &root;
        // Keys with a common start share elements: "a/b" and "a/c" give one a with two children. A
        // key that is also the start of another gets both text and children.
        for (const QString& n : names) node = node->Child(n);
        QString text;
        if (it.value().type() == QVariant::String) {
            text = it.value().toString();
        } else {
            QVariant v = it.value();
            // A value that cannot be converted to a string leaves text empty and is written as an
            // empty element.
            if (v.convert(QMetaType::QString)) text = v.toString();
        }
        node->hasText = true;
        node->text = XmlSafe(text);
    }

    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    // An explicit stack: the depth of the tree comes from the keys.
    struct Frame {
        const TreeNode* node;
        std::size_t next;
    };
    std::vector<Frame> stack;
    writer.writeStartElement(root.name);
    stack.push_back({&root, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.node->children.size()) {
            // next moves on before the child is pushed, so the parent resumes with the following
            // child once that frame is popped. f must not be used after push_back, which may move
            // the frames.
            const TreeNode* c = f.node->children[f.next++].get();
            if (c->children.empty()) {
                if (c->hasText && !c->text.isEmpty()) writer.writeTextElement(c->name, c->text);
                else writer.writeEmptyElement(c->name);
            } else {
                writer.writeStartElement(c->name);
                if (c->hasText && !c->text.isEmpty()) writer.writeCharacters(c->text);
                stack.push_back({c, 0});
            }
        } else {
            // The root's frame ends here as well, so each writeStartElement is matched by one end
            // tag.
            writer.writeEndElement();
            stack.pop_back();
        }
    }
    writer.writeEndDocument();
    device.putChar('\n');
    return !writer.hasError();
}

bool IsXmlSettingsFileDamaged(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened, a missing one included, does not count as damaged.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    // The parser would report an empty file as ending too early, so it is let through before
    // parsing.
    if (size == 0) return false;
    if (size > kXmlSettingsMaxFileSize) return true;
    QXmlStreamReader reader(&file);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    int texts = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kXmlSettingsMaxDepth) return true;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        // Counts text runs instead of distinct keys, so repeated elements add up here although the
        // reader counts them once.
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() && ++texts > kXmlSettingsMaxKeys) return true;
            break;
        default:
            break;
        }
    }
    return reader.hasError();
}

QString KeepDamagedXmlSettingsFile(const QString& path)
{
    const QString base = path + QStringLiteral(".damaged");
    for (int n = 1; n < 1000; ++n) {
        const QString copy = n == 1 ? base : base + QStringLiteral(" (%1)").arg(n);
        if (QFileInfo::exists(copy)) continue;
        // QFile::copy does not overwrite, so a file that appears under this name after the check
        // above makes the copy fail and stays intact.
        if (!QFile::copy(path, copy)) return QString();
        // It holds what the options hold: the owner's alone, as they are.
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return copy;
    }
    return QString();
}

QSettings::Format GetXmlSettingsFormat()
{
    // The static makes registration happen once; QSettings has a limited number of custom format
    // slots, and each further call would use up another.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("xml"), ReadXmlSettings, WriteXmlSettings, Qt::CaseSensitive);
    return format;
}

XmlSettings::XmlSettings(const QString& fileName, QObject* parent)
    : QObject(parent), settings(new QSettings(fileName, GetXmlSettingsFormat(), this))
{
    settings->setAtomicSyncRequired(true);
}

// For the int 42 this stores 2, Qt's number for int, under "_type_" and 42 under "_value_". A file
// holds only text, so Value needs the number to turn "42" back into an int.
void XmlSettings::SetValue(const QString& key, const QVariant& value)
{
    settings->setValue(key + kTypeKey, static_cast<int>(value.type()));
    settings->setValue(key + kValueKey, value);
}

QVariant XmlSettings::Value(const QString& key, const QVariant& defaultValue) const
{
    const int type = settings->value(key + kTypeKey).toInt();
    QVariant v = settings->value(key + kValueKey);
    if (!v.isValid()) return defaultValue;
    v.convert(type);
    return v;
}

int XmlSettings::BeginReadArray(const QString& prefix) { return settings->beginReadArray(prefix); }
// QSettings adds the array's prefix and a number counted from 1 to the keys used until EndArray.
// With prefix "files" and index 0, SetValue("path", v) writes "files/1/path/_value_", stored as
// files, _number_1, path and _value_. Each begin call needs its EndArray, or later keys land
// inside the array.
void XmlSettings::BeginWriteArray(const QString& prefix, int size) { settings->beginWriteArray(prefix, size); }
void XmlSettings::SetArrayIndex(int index) { settings->setArrayIndex(index); }
void XmlSettings::EndArray() { settings->endArray(); }
void XmlSettings::Clear() { settings->clear(); }

bool XmlSettings::Sync()
{
    // The file may first come into being in this call, so its permissions can be set only
    // afterwards.
    settings->sync();
    if (settings->status() != QSettings::NoError) return false;
    // The options hold the recent files' paths and the recent searches:
    // the owner's alone, as the other option files and the log are.
    const QString file = settings->fileName();
    if (QFileInfo::exists(file)) QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

}  // namespace Corvane::Qira
