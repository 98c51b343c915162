#pragma once
// The conversion's font registry as far as the layout analysis reads it: a
// font id names a record with the font's name, colour and size. Ids from 2
// index the records; 0 and 1 name no font. Every operation runs under the
// registry's own lock. Only registration and look-up exist so far.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane::Morx {

class FontTracker {
public:
    FontTracker(std::wstring name, unsigned colour, double size) : name(std::move(name)), colour(colour), size(size) {}
    const std::wstring& GetName() const { return name; }
    unsigned GetColour() const { return colour; }
    double GetSize() const { return size; }

private:
    std::wstring name;
    unsigned colour;
    double size;
};

class FontTrackers {
public:
    // Registers a font record and returns its id (2 for the first).
    int Add(std::wstring name, unsigned colour, double size);
    // The record of an id; empty below 2 or beyond the list.
    std::shared_ptr<FontTracker> Get(int id) const;

private:
    mutable std::mutex lock;
    std::vector<std::shared_ptr<FontTracker>> records;
};

}  // namespace Corvane::Morx
