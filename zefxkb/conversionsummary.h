// What a conversion could not carry, kind by kind, and what it carried: the
// lines zefxkb prints on standard error, and the sweep's counts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ZefXkb {

// One kind of thing that could not be carried: how many, and a few examples.
struct Shortfall {
    static constexpr std::size_t MaxExamples = 5;

    std::size_t count = 0;
    std::vector<std::string> examples; // distinct, in the order met

    void add(const std::string &example);
    // The same, with the example made by `make()` only while one may still
    // be kept.
    template <typename Make> void addMade(const Make &make)
    {
        if (examples.size() < MaxExamples)
            add(make());
        else
            ++count;
    }
};

struct Summary {
    Shortfall beyondBmp;            // key-levels whose character lies above U+FFFF
    Shortfall noEquivalent;         // key-levels whose keysym the vocabulary has no key for
    Shortfall launcherKeys;         // key-levels of launcher, media and other keys no console has
    Shortfall otherDeadKeys;        // key-levels with a dead key beyond the nineteen
    Shortfall severalKeysyms;       // key-levels that give more than one keysym
    Shortfall composeResults;       // compose results of more than one or no BMP character
    Shortfall capsLock;             // key-levels where Caps Lock gives what Shift does not give
    Shortfall beyondLevels;         // keysyms at levels that no combination reaches (level 5...)
    Shortfall composeSequences;     // sequences of the Compose key and two more keys
    Shortfall deadKeySequences;     // sequences of two dead keys and a character
    Shortfall numLockOff;           // keys and combinations that Num Lock off changes
    std::size_t layouts = 1;        // layouts (groups) in the keymap
    bool secondBehindAltGr = false; // the second layout is carried behind AltGr

    // One line for each kind that occurred, none when everything was carried.
    std::vector<std::string> lines() const;
};

// Counts of what was carried, for the summary of a sweep and the tests.
struct Carried {
    std::size_t characters = 0; // key combinations (Caps Lock off) carrying their character
    std::size_t deadKeys = 0;   // key combinations carrying one of the nineteen
    std::size_t composeRules = 0;
};

} // namespace ZefXkb
