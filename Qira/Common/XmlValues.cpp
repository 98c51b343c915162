/*
 * Stores each value as text in a named child element and parses it back; the int and double
 * overloads go through the QString ones, so names and text are converted in one place.
 */
#include "Qira/Common/XmlValues.h"

#include <cmath>

#include "Qira/Common/Common.h"

namespace Corvane::Qira::XML {

namespace {

constexpr const char* kAdd = "Corvane::Qira::XML::AddVar";
constexpr const char* kGet = "Corvane::Qira::XML::GetVar";

// The function name passed in is what the error reports as its place.
void CheckName(const QString& name, const char* function)
{
    if (name.isEmpty()) throw Bast::Errors(ToErrorInfo(ERR_WRONG_PARAM), function, __LINE__);
}

}  // namespace

// Precision -1 selects the default of six digits: 1234567 becomes "1.23457e+06", so a value with
// more digits does not survive a round trip.
QString DoubleToText(double value) { return QStringLiteral("%1").arg(value, 0, 'g', -1); }

void AddVar(Bast::XML::Node& parent, const QString& name, const QString& value)
{
    CheckName(name, kAdd);
    parent.Add(name.toStdWString()).SetValue(value.toStdWString());
}

void AddVar(Bast::XML::Node& parent, const QString& name, int value)
{
    CheckName(name, kAdd);
    AddVar(parent, name, QStringLiteral("%1").arg(value, 0, 10, QLatin1Char(' ')));
}

void AddVar(Bast::XML::Node& parent, const QString& name, double value)
{
    CheckName(name, kAdd);
    AddVar(parent, name, DoubleToText(value));
}

bool GetVar(const Bast::XML::Node& parent, const QString& name, QString& value)
{
    CheckName(name, kGet);
    const std::wstring n = name.toStdWString();
    if (!parent.Has(n)) return false;
    value = QString::fromStdWString(parent.Get(n).GetValue());
    return true;
}

bool GetVar(const Bast::XML::Node& parent, const QString& name, int& value)
{
    CheckName(name, kGet);
    QString text;
    if (!GetVar(parent, name, text)) return false;
    bool ok = false;
    // toInt yields 0 on failure, so "12.5" stores 0 and returns false.
    value = text.toInt(&ok, 10);
    return ok;
}

bool GetVar(const Bast::XML::Node& parent, const QString& name, double& value)
{
    CheckName(name, kGet);
    QString text;
    if (!GetVar(parent, name, text)) return false;
    bool ok = false;
    double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        value = 0;
        return false;
    }
    value = v;
    return true;
}

}  // namespace Corvane::Qira::XML
