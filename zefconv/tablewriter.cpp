// Library part: the zefmap format (declared in tablewriter.h).

#include "tablewriter.h"

using namespace ZefKeyboardMap;

namespace {

// Hands the records of a list over in order.
struct ListRecords {
    const std::vector<Mapping> &keymap;
    template <typename F> void operator()(F f) const
    {
        for (const Mapping &m : keymap)
            f(m);
    }
};

} // namespace

bool writeZefmap(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose,
                 OutputFile &file)
{
    return tablewriter::writeZefmapRecords(keymap.size(), ListRecords{keymap}, keycompose, file);
}

bool writeHeader(const std::vector<Mapping> &keymap, const std::vector<Composing> &keycompose,
                 OutputFile &file)
{
    return tablewriter::writeHeaderRecords(ListRecords{keymap}, keycompose, file);
}
