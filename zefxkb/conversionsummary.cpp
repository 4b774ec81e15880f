/*
 * Tallies what a conversion could not carry and turns the tallies into sentences. Shortfall::add,
 * called directly or through addMade, keeps a full count but only a few distinct examples.
 * Summary::lines reads the tallies without changing them and has line() word the non-empty ones,
 * launcher keys apart. The order of the sentences is fixed here and does not follow what was met
 * first.
 */
#include "conversionsummary.h"

#include <algorithm>

namespace ZefXkb {

void Shortfall::add(const std::string &example)
{
    // Counted before the example is looked at, so repeats count too: a, a, b gives a count of 3
    // and two examples.
    ++count;
    if (examples.size() < MaxExamples &&
        std::find(examples.begin(), examples.end(), example) == examples.end())
        examples.push_back(example);
}

namespace {

// "Not carried: 3 key-levels with ... (a, b, c)."; `one` and `many` name the
// things counted.
std::string line(const Shortfall &s, const char *one, const char *many, const char *what)
{
    std::string text = "Not carried: " + std::to_string(s.count) + " " +
                       (s.count == 1 ? one : many) + " " + what + " (";
    for (std::size_t i = 0; i < s.examples.size(); ++i)
        text += (i ? ", " : "") + s.examples[i];
    // The dots mean more occurrences than examples, so a repeat brings them as well: a, a, b ends
    // in "(a, b, ...)".
    if (s.count > s.examples.size())
        text += ", ...";
    return text + ").";
}

} // namespace

std::vector<std::string> Summary::lines() const
{
    std::vector<std::string> out;
    // A count raised through add() comes with at least one example, so line() has something to put
    // in its brackets.
    if (beyondBmp.count)
        out.push_back(line(beyondBmp, "key-level", "key-levels", "with a character above U+FFFF"));
    if (noEquivalent.count)
        out.push_back(
            line(noEquivalent, "key-level", "key-levels", "with a keysym that has no equivalent"));
    if (otherDeadKeys.count)
        out.push_back(
            line(otherDeadKeys, "key-level", "key-levels", "with a dead key beyond dead_horn"));
    if (severalKeysyms.count)
        out.push_back(line(severalKeysyms, "key-level", "key-levels", "with more than one keysym"));
    if (capsLock.count)
        out.push_back(line(capsLock, "key-level", "key-levels",
                           "where Caps Lock gives what Shift does not give"));
    if (beyondLevels.count)
        out.push_back(line(beyondLevels, "keysym", "keysyms",
                           "at levels that Shift, AltGr, Control and Alt do not reach"));
    if (composeResults.count)
        out.push_back(line(composeResults, "compose result", "compose results",
                           "whose text is not one BMP character"));
    if (composeSequences.count)
        out.push_back(line(composeSequences, "Compose-key sequence", "Compose-key sequences",
                           "that no compose rule holds (longer than three keys, not one BMP "
                           "character, or a pair that a dead key's rule takes)"));
    if (deadKeySequences.count)
        out.push_back(line(deadKeySequences, "sequence", "sequences",
                           "of two dead keys and a character, which no compose rule holds"));
    if (numLockOff.count)
        out.push_back(line(numLockOff, "keypad key combination", "keypad key combinations",
                           "that Num Lock off changes, as the zefmap holds the keypad with Num "
                           "Lock on"));
    // Holds only from two layouts up, so the unsigned subtraction cannot wrap. Two layouts with
    // the second behind AltGr give no line here.
    if (layouts > 2 || (layouts == 2 && !secondBehindAltGr))
        out.push_back("Not carried: " + std::to_string(layouts - 1) +
                      (layouts == 2 ? " layout" : " layouts") + " after the first of the keymap.");
    // Last and short: keys that no console keymap has either.
    if (secondBehindAltGr)
        out.push_back("The second layout is behind AltGr: the right Alt key.");
    // Worded without line(), so the examples kept for these keys are not printed.
    if (launcherKeys.count)
        out.push_back("Not carried: " + std::to_string(launcherKeys.count) +
                      " key-levels of launcher, media and other keys that no console has.");
    return out;
}

} // namespace ZefXkb
