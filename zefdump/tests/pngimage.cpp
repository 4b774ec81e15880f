/*
 * Turns the bytes of a PNG file into rows of RGB pixels without an image library. decode() walks
 * the chunks, takes size and form from the header chunk, joins the compressed data chunks and
 * passes them to Inflater, then undoes the filter of each row with the help of the row above.
 * Inflater works through its input with one shared bit position that each read moves on, so its
 * methods must run in the order of the stream. Accepted are 8-bit RGB and RGBA images without
 * interlacing.
 */
#include "pngimage.h"

#include <array>
#include <cstring>

namespace pngimage {

namespace {

// Inflate (RFC 1951), stored, fixed and dynamic Huffman blocks.
class Inflater {
public:
    // Keeps a reference to the input, so the vector must outlive this object and stay unchanged.
    // The start is counted in bytes.
    Inflater(const std::vector<std::uint8_t> &in, std::size_t start) : m_in(in), m_pos(start) {}

    // Blocks append to the same output, because a back-reference in one block may reach into the
    // data of an earlier one. Type 3 is not a valid block and ends the run with false.
    bool run(std::vector<std::uint8_t> &out)
    {
        bool last = false;
        while (!last) {
            last = bits(1) == 1;
            const int type = bits(2);
            bool ok;
            if (type == 0)
                ok = stored(out);
            else if (type == 1)
                ok = fixedBlock(out);
            else if (type == 2)
                ok = dynamicBlock(out);
            else
                ok = false;
            // bits() returns 0 when the input runs out, which a block can take for real data, so
            // the flag is tested besides the block's own result.
            if (!ok || m_failed)
                return false;
        }
        return true;
    }

private:
    // A canonical Huffman code: count[n] is the number of codes that are n bits long, and symbol
    // lists the symbols sorted by code length and then by value. That is enough to decode, since
    // the codes of one length are consecutive numbers.
    struct Huffman {
        std::array<short, 16> count{};
        std::vector<short> symbol;
    };

    // Takes n bits, lowest bit of each byte first, and the first bit read becomes the lowest of
    // the result. From the byte 0x05 (binary 101), bits(1) gives 1 and bits(2) then gives 2.
    // bits(0) consumes nothing and gives 0, which codes() relies on for symbols without extra
    // bits.
    int bits(int n)
    {
        int value = 0;
        for (int i = 0; i < n; ++i) {
            if (m_pos >= m_in.size()) {
                m_failed = true;
                return 0;
            }
            value |= ((m_in[m_pos] >> m_bit) & 1) << i;
            if (++m_bit == 8) {
                m_bit = 0;
                ++m_pos;
            }
        }
        return value;
    }

    bool stored(std::vector<std::uint8_t> &out)
    {
        // A stored block begins on a byte boundary, so the rest of a partly read byte is dropped.
        if (m_bit != 0) {
            m_bit = 0;
            ++m_pos;
        }
        if (m_pos + 4 > m_in.size())
            return false;
        // The length is 16 bits, low byte first: 0x05 0x01 means 261. The two bytes after it hold
        // its complement and are stepped over, hence 4.
        const unsigned length = m_in[m_pos] | (m_in[m_pos + 1] << 8);
        m_pos += 4;
        if (m_pos + length > m_in.size())
            return false;
        out.insert(out.end(), m_in.begin() + static_cast<long>(m_pos),
                   m_in.begin() + static_cast<long>(m_pos + length));
        m_pos += length;
        return true;
    }

    // Builds the code from one code length per symbol, where 0 means the symbol is not used. For
    // lengths {2, 1, 3, 3} the offsets of lengths 1, 2 and 3 are 0, 1 and 2, and the symbol list
    // becomes {1, 0, 2, 3}.
    static bool build(Huffman &h, const short *lengths, int n)
    {
        h.count.fill(0);
        h.symbol.assign(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            h.count[static_cast<std::size_t>(lengths[i])]++;
        std::array<short, 16> offsets{};
        for (int len = 1; len < 15; ++len)
            offsets[len + 1] = static_cast<short>(offsets[len] + h.count[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i] != 0)
                h.symbol[static_cast<std::size_t>(offsets[lengths[i]]++)] = static_cast<short>(i);
        return true;
    }

    // Reads a code bit by bit, highest bit first, until it falls among the codes of the current
    // length; first is the lowest code of that length and index the place of its symbol. With the
    // lengths {2, 1, 3, 3}, the bits 110 fail at lengths 1 and 2, then give code 6 with first 6
    // and index 2, which is symbol 2. Returns -1 if no code matches within 15 bits.
    int decodeSymbol(const Huffman &h)
    {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len) {
            code |= bits(1);
            const int count = h.count[static_cast<std::size_t>(len)];
            if (code - count < first)
                return h.symbol[static_cast<std::size_t>(index + (code - first))];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
            if (m_failed)
                return -1;
        }
        return -1;
    }

    // Decodes up to the end-of-block symbol 256. Symbols below it are literal bytes, and those
    // above start a copy of earlier output: symbol 266 has base 13 and one extra bit, so it copies
    // 13 or 14 bytes. The distance follows in the same way from its own code.
    bool codes(std::vector<std::uint8_t> &out, const Huffman &lengthCode, const Huffman &distCode)
    {
        static const short lengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const short lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const short distBase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const short distExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decodeSymbol(lengthCode);
            if (symbol < 0)
                return false;
            if (symbol < 256) {
                out.push_back(static_cast<std::uint8_t>(symbol));
            } else if (symbol == 256) {
                return true;
            } else {
                symbol -= 257;
                // The fixed code also has symbols 286 and 287, which stand for no length.
                if (symbol >= 29)
                    return false;
                const int length = lengthBase[symbol] + bits(lengthExtra[symbol]);
                const int d = decodeSymbol(distCode);
                if (d < 0 || d >= 30)
                    return false;
                const std::size_t distance =
                    static_cast<std::size_t>(distBase[d] + bits(distExtra[d]));
                if (distance > out.size())
                    return false;
                // Copied one byte at a time because source and target may overlap: distance 1 with
                // length 4 repeats the last byte four times, each new byte being the source of the
                // next.
                for (int i = 0; i < length; ++i)
                    out.push_back(out[out.size() - distance]);
            }
        }
    }

    bool fixedBlock(std::vector<std::uint8_t> &out)
    {
        // Room for both sets of lengths, though the array is filled twice from the start: build()
        // keeps nothing of its input, so the distance lengths can overwrite the others.
        short lengths[288 + 30];
        int i = 0;
        for (; i < 144; ++i)
            lengths[i] = 8;
        for (; i < 256; ++i)
            lengths[i] = 9;
        for (; i < 280; ++i)
            lengths[i] = 7;
        for (; i < 288; ++i)
            lengths[i] = 8;
        Huffman lengthCode, distCode;
        build(lengthCode, lengths, 288);
        for (i = 0; i < 30; ++i)
            lengths[i] = 5;
        build(distCode, lengths, 30);
        return codes(out, lengthCode, distCode);
    }

    bool dynamicBlock(std::vector<std::uint8_t> &out)
    {
        // The order in which the stream sends the lengths of the 19 code-length symbols. Those
        // after the last one sent keep length 0 and are unused.
        static const short order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int nlen = bits(5) + 257;
        const int ndist = bits(5) + 1;
        const int ncode = bits(4) + 4;
        // These limits also keep the array below large enough: at most 286 + 30 = 316 of its 320
        // entries are used.
        if (nlen > 286 || ndist > 30)
            return false;
        short lengths[320] = {};
        for (int i = 0; i < ncode; ++i)
            lengths[order[i]] = static_cast<short>(bits(3));
        Huffman lencode;
        build(lencode, lengths, 19);
        int index = 0;
        // Literal and distance lengths come as one sequence, so a repeat may run from the first
        // group into the second. Symbol 16 repeats the previous length 3 to 6 times, 17 gives 3 to
        // 10 zeros and 18 gives 11 to 138 zeros.
        while (index < nlen + ndist) {
            int symbol = decodeSymbol(lencode);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                lengths[index++] = static_cast<short>(symbol);
                continue;
            }
            short value = 0;
            int repeat;
            if (symbol == 16) {
                if (index == 0)
                    return false;
                value = lengths[index - 1];
                repeat = 3 + bits(2);
            } else if (symbol == 17) {
                repeat = 3 + bits(3);
            } else {
                repeat = 11 + bits(7);
            }
            if (index + repeat > nlen + ndist)
                return false;
            while (repeat--)
                lengths[index++] = value;
        }
        Huffman lengthCode, distCode;
        build(lengthCode, lengths, nlen);
        build(distCode, lengths + nlen, ndist);
        return codes(out, lengthCode, distCode);
    }

    const std::vector<std::uint8_t> &m_in;
    std::size_t m_pos;
    // The next bit to read within m_in[m_pos], from 0 to 7.
    int m_bit = 0;
    bool m_failed = false;
};

// Reads four bytes, highest first; the caller makes sure they exist. Each goes through uint8_t
// because a plain char may be signed, and 0x89 would otherwise spread its sign over the higher
// bytes.
std::uint32_t be32(const std::string &s, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3]));
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c, with ties
// going to a, then b. For 10, 20 and 12 the target is 18, so the result is 20.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

} // namespace

// On failure returns false with a reason in error, and the image may already be partly changed. On
// success the pixels are stored row by row from the top.
bool decode(const std::string &bytes, Image &image, std::string &error)
{
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) {
        error = "no PNG signature";
        return false;
    }
    std::vector<std::uint8_t> data;
    int colorType = -1;
    // Besides its body a chunk takes 12 bytes: length, type and checksum, 4 each. A header chunk
    // of 13 bytes at position 8 puts the next chunk at 33.
    for (std::size_t pos = 8; pos + 12 <= bytes.size();) {
        const std::uint32_t length = be32(bytes, pos);
        const std::string type = bytes.substr(pos + 4, 4);
        if (pos + 12 + length > bytes.size()) {
            error = "cut chunk";
            return false;
        }
        const std::size_t body = pos + 8;
        if (type == "IHDR") {
            image.width = static_cast<int>(be32(bytes, body));
            image.height = static_cast<int>(be32(bytes, body + 4));
            const int depth = static_cast<std::uint8_t>(bytes[body + 8]);
            colorType = static_cast<std::uint8_t>(bytes[body + 9]);
            const int interlace = static_cast<std::uint8_t>(bytes[body + 12]);
            if (depth != 8 || (colorType != 2 && colorType != 6) || interlace != 0) {
                error = "unsupported PNG form";
                return false;
            }
        } else if (type == "IDAT") {
            // The compressed stream may be split between chunks at any byte, so the pieces are
            // joined before anything is inflated.
            data.insert(data.end(), bytes.begin() + static_cast<long>(body),
                        bytes.begin() + static_cast<long>(body + length));
        } else if (type == "IEND") {
            break;
        }
        pos += 12 + length;
    }
    // The color type is still -1 if no header chunk came. A size of 2^31 or more turns negative in
    // the cast to int and is refused here as well.
    if (colorType < 0 || image.width <= 0 || image.height <= 0 || data.size() < 2) {
        error = "no image data";
        return false;
    }

    std::vector<std::uint8_t> raw;
    Inflater inflater(data, 2); // past the zlib header
    if (!inflater.run(raw)) {
        error = "broken compressed data";
        return false;
    }
    const std::size_t channels = colorType == 6 ? 4 : 3;
    const std::size_t stride = channels * static_cast<std::size_t>(image.width);
    // Each row has one filter byte in front of its pixels: an RGB image 2 pixels wide needs 7
    // bytes a row.
    if (raw.size() < (stride + 1) * static_cast<std::size_t>(image.height)) {
        error = "too little image data";
        return false;
    }
    // The row above the first one counts as all zeros.
    std::vector<std::uint8_t> previous(stride, 0), line(stride);
    image.pixels.clear();
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t *row = raw.data() + static_cast<std::size_t>(y) * (stride + 1);
        const int filter = row[0];
        for (std::size_t i = 0; i < stride; ++i) {
            // The same channel of the pixel to the left, or 0 for the first pixel of the row.
            const int a = i >= channels ? line[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= channels ? previous[i - channels] : 0;
            int value = row[1 + i];
            switch (filter) {
            case 0:
                break;
            case 1:
                value += a;
                break;
            case 2:
                value += b;
                break;
            case 3:
                value += (a + b) / 2;
                break;
            case 4:
                value += paeth(a, b, c);
                break;
            default:
                error = "unknown row filter";
                return false;
            }
            // Filters add modulo 256, so the cast drops the carry: 200 + 100 gives 44.
            line[i] = static_cast<std::uint8_t>(value);
        }
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t *p = line.data() + static_cast<std::size_t>(x) * channels;
            image.pixels.push_back({p[0], p[1], p[2]});
        }
        // The finished row becomes the one above. The old contents left in line do no harm, since
        // each byte is written before the next pixel reads it.
        previous.swap(line);
    }
    return true;
}

} // namespace pngimage
