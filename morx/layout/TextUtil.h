#pragma once
// Text, number and small geometry helpers shared by the layout analysis, the
// drawers and the writers: number, date and page-number classification,
// character classes, web addresses in text, font style words, right-to-left
// reordering, XML escaping, narrow output streams and twips.

#include <climits>
#include <cstdint>
#include <cmath>
#include <ctime>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Corvane::Morx {

// Number classification: 0 not a number, 1 a number, 2 a number written
// irregularly, 3 a number followed by '*'.
int ClassifyNumber(const std::wstring& text, bool allowTrailingSign = false, int start = 0, bool decimalComma = false,
                   bool allowTrailingStar = false);
bool IsNumber(const std::wstring& text, bool allowTrailingSign = false, int start = 0, bool decimalComma = false);
int ClassifySpaceGroupedNumber(const std::wstring& text);
bool IsDecimalCommaNumber(const std::wstring& text);
int ClassifySeparatedNumber(const std::wstring& text);
bool HasSingleDecimalSeparator(const std::wstring& text, bool allowSign, int start, bool decimalComma);

// Character classes.
// Inline: the builder asks for every character.
inline bool IsBlank(wchar_t c)
{
    return c == 0 || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r' || c == L' ' || c == 0xA0;
}
int CurrencyClass(wchar_t c);
inline bool IsCurrency(wchar_t c) { return CurrencyClass(c) > 0; }
bool IsJoinPunctuation(wchar_t c);
// A letter or a digit of any script (Unicode classes, whatever the process
// locale is).
bool IsUnicodeLetter(wchar_t c);
bool IsUnicodeLetterOrDigit(wchar_t c);
// Right-to-left script: Hebrew and Arabic (strictly between U+0590 and
// U+0700) and their presentation forms (U+FB1D to U+FDFF, U+FE70 to U+FEFF).
inline bool IsRTLChar(wchar_t c)
{
    return (c > 0x590 && c < 0x700) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Dates and times. DateValue gives the spreadsheet day number of a date
// written with slashes (day first when dateOrder is 1), -1 for no date.
int DateValue(int length, const wchar_t* chars, int dateOrder);
std::tm TimeLocal();
std::string FormatDate(const std::tm& t);
std::string FormatTime(const std::tm& t);

// Page numbers.
int PageNumberPosition(const std::wstring& text);
int RomanValue(const std::wstring& text);
int ComparePageNumbers(const std::wstring& text1, const std::wstring& text2, int index1, int index2);

// Web addresses.
std::wstring ToLowerCopy(const std::wstring& text);
int FindText(const std::wstring& text, const std::wstring& what, int from);
int FindURLStart(const std::wstring& text, int from);

// One written-out web address of a text: characters first..last (from 1,
// inclusive) and the address to link to.
struct HyperlinkRun {
    int first{0};
    int last{0};
    std::wstring uri;
};
// Finds up to two addresses in `text` and appends them to `runs`; returns
// whether the last one found runs to the end of the text (it may go on in the
// next token), and reports whether it was written in angle brackets.
bool FindHyperlinks(const std::wstring& text, std::vector<HyperlinkRun>& runs, bool* bracketed = nullptr);
// The trailing '/' of an address that is a bare host ("www.a.com").
void FinishHyperlinkURI(std::wstring& uri);

// Font style words (font names are narrow strings).
const std::vector<std::string>& StyleWords();
void TrailingStyleWords(const std::string& name, std::vector<std::string>& out);
void StyleWordsIn(const std::string& style, std::vector<std::string>& out);
std::string JoinWords(const std::vector<std::string>& words);
void RemoveStylesFromFontName(std::string& name, const std::vector<std::string>& remove);
std::string GetFontNameWithoutStyles(const std::string& name, const std::string& style);
bool FontNameHasStyles(const std::string& name, const std::string& style);
bool EqualsIgnoreCase(const std::wstring& text1, const std::wstring& text2);

// Other text functions.
// Text in the order its characters stand on the page, left to right, put
// into reading (logical) order by the Unicode bidirectional algorithm: a
// line whose strong characters are mostly right-to-left (half or more) is a
// right-to-left paragraph, unless its closing punctuation stands at its right
// end (EndsLeftToRightAfterRun); the characters of right-to-left runs take their
// mirrored forms ("(" for ")"). Text without right-to-left characters stays
// as it is. sources, when given, receives for each character of the result
// the index of the character it came from.
void VisualToLogical(std::wstring& text, std::vector<std::size_t>* sources = nullptr);
// The direction a paragraph of this text is read in.
enum class TextDirection { byMajority, leftToRight, rightToLeft };
// VisualToLogical in a paragraph of the given direction (byMajority: the
// direction of most of the text's strong characters, as above).
void VisualToLogical(std::wstring& text, std::vector<std::size_t>* sources, TextDirection direction);
// The number of left-to-right and right-to-left words of text (between
// white space), added to ltr and rtl: a word counts for the direction of
// most of its strong characters (Unicode bidirectional classes L, and R or
// AL), right to left when even; a word of none counts for neither. Words,
// not characters: a long Latin name in a Hebrew line does not outweigh it.
void CountStrongWords(const std::wstring& text, std::size_t& ltr, std::size_t& rtl);
// The strong direction of one character: 1 left-to-right (class L), 2
// right-to-left (R or AL), 0 none.
int StrongDirection(wchar_t c);
// Whether the character is strong right-to-left (R or AL): Hebrew, Arabic
// and its supplements, Syriac, Thaana, N'Ko and the rest alike.
bool IsStrongRightToLeft(wchar_t c);
// A mark that combines with the letter it is drawn on (of no advance of its
// own: the vowel marks of Arabic and Hebrew, the Thai vowels and tones).
bool IsCombiningMark(wchar_t c);
// The direction of a paragraph whose text (in any order) holds these
// words (CountStrongWords): right-to-left when half or more of them are
// right-to-left ones, left-to-right otherwise.
TextDirection ParagraphDirectionOf(std::size_t ltr, std::size_t rtl);
// Whether text as drawn, left to right, ends at its right with closing
// punctuation (. , : ; ! ? and the Arabic comma and full stop, closing quotes
// and brackets) right after right-to-left letters or numbers, while its left
// end is a letter or a number (after the opening quotes and brackets that
// answer closing ones at the right end): the shape of a right-to-left run
// ending a left-to-right paragraph. A right-to-left paragraph sets its closing
// punctuation at its left end.
bool EndsLeftToRightAfterRun(const std::wstring& visual);
// VisualToLogical for each line of text (lines end at '\n', '\r' and '\f'),
// from character `from` on. The lines starting at the offsets of offLeftEdge
// (in increasing order) are set away from the left edge of their block: their direction is their
// majority's alone, whatever punctuation ends them.
void LinesVisualToLogical(std::wstring& text, std::size_t from = 0);
void LinesVisualToLogical(std::wstring& text, std::size_t from, const std::vector<std::size_t>& offLeftEdge);
// A token's or a cell's text into reading order for the writers
// (VisualToLogical).
void ReorderRTLText(std::wstring& text);
void ReorderRTLText(std::wstring& text, TextDirection direction);
void RemoveTempFiles(std::vector<std::wstring>& paths);
std::string EscapeXML(const std::string& text);

// Narrow output string streams.
std::string ReadBackStream(std::ostringstream& stream, long long offset, long long count);
bool StreamEndsWith(std::ostringstream& stream, const std::string& s);
bool StreamHasData(std::ostringstream& stream);
void SeekBackOutput(std::ostringstream& stream, long long n);
bool ReplaceStreamTail(std::ostringstream& stream, const std::string& oldTail, const std::string& newTail);
std::string ResetStringStream(std::ostringstream& stream);

// Geometry.
struct LayoutPoint {
    double x{0};
    double y{0};
};
// Points to twips, rounded half away from zero; saturates at the int range.
int PointsToTwips(double points);
// Points to English Metric Units (12,700 a point), truncated toward zero;
// saturates at the 32-bit range, and a length that is not a number gives 0.
std::int32_t PointsToEMU(double points);
// A float key truncated to int, saturated at the int range (NaN gives 0).
inline int SaturatedInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return int(v);
}
// std::trunc(v), sign of zero included, without the library call for the
// usual page values (beyond 2^52 every double is whole; NaN stays NaN).
inline double TruncOf(double v)
{
    if (!(std::fabs(v) < 4.5e15)) return std::trunc(v);
    return std::copysign(double(std::int64_t(v)), v);
}
double DegToRad(double degrees);
inline bool InRange(int v, int a, int b) { return (a < b ? a : b) <= v && v <= (a < b ? b : a); }
inline bool InRange(double v, double a, double b) { return (a < b ? a : b) <= v && v <= (a < b ? b : a); }
double Distance(const LayoutPoint& p, const LayoutPoint& q);
bool ProjectOnSegment(const LayoutPoint& a, const LayoutPoint& b, double tolerance, const LayoutPoint& point,
                      LayoutPoint& foot);
int HitTestPolyline(int count, bool closed, double tolerance, const LayoutPoint& point, const LayoutPoint* points);
bool RectsOverlap(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
bool NearEither(const std::pair<double, double>* p, double v, double t);

// Colours.
int GetNumOfColorComponents(int pixelFormat);
inline unsigned GetAlpha(unsigned argb) { return argb >> 24; }

}  // namespace Corvane::Morx
