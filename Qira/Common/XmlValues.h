#pragma once
// Values of the option files: one child element per value, holding its text.
// Numbers are written in the C locale, doubles with at most six significant
// digits. An empty element name throws ERR_WRONG_PARAM. A missing element
// makes GetVar return false and keep the output; a malformed number stores 0
// and returns false. A double that is not finite ("nan", "inf") counts as
// malformed.

#include <QString>

#include "bast/XML.h"

namespace Corvane::Qira::XML {

void AddVar(Bast::XML::Node& parent, const QString& name, const QString& value);
void AddVar(Bast::XML::Node& parent, const QString& name, int value);
void AddVar(Bast::XML::Node& parent, const QString& name, double value);

bool GetVar(const Bast::XML::Node& parent, const QString& name, QString& value);
bool GetVar(const Bast::XML::Node& parent, const QString& name, int& value);
bool GetVar(const Bast::XML::Node& parent, const QString& name, double& value);

// The text of a double as the files hold it.
QString DoubleToText(double value);

}  // namespace Corvane::Qira::XML
