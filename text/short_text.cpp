#include "text/short_text.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

const std::string kEllipsis = "\xe2\x80\xa6";
constexpr size_t kKeptEnds = 4;  // characters a cut path keeps on each side at least

// Byte offsets where each character begins, and the end.
std::vector<size_t> CharStarts(const std::string& text, size_t from, size_t to) {
    std::vector<size_t> starts;
    for (size_t i = from; i < to; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(to);
    return starts;
}

// A word that names a path or an address: a slash in it.
struct Word {
    size_t begin, end;
};

std::vector<Word> PathWords(const std::string& text) {
    std::vector<Word> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t begin = text.find_first_not_of(' ', at);
        if (begin == std::string::npos) break;
        size_t end = text.find(' ', begin);
        if (end == std::string::npos) end = text.size();
        if (text.find('/', begin) < end) words.push_back({begin, end});
        at = end;
    }
    // The longest first: it has the most to give.
    std::stable_sort(words.begin(), words.end(),
                     [](const Word& a, const Word& b) { return a.end - a.begin > b.end - b.begin; });
    return words;
}

// The largest count in [0, most] for which `fits(count)` holds, given that
// it holds for 0 whenever for any, and the more the wider.
size_t MostThatFits(size_t most, const std::function<bool(size_t)>& fits) {
    size_t low = 0, high = most;
    while (low < high) {
        size_t mid = (low + high + 1) / 2;
        if (fits(mid))
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// `text` with the middle of the word whose character starts are `starts`
// cut down to `kept` characters split over both ends.
std::string CutMiddle(const std::string& text, const std::vector<size_t>& starts, size_t kept) {
    const size_t chars = starts.size() - 1;
    const size_t tail = kept / 2, head = kept - tail;
    return text.substr(0, starts[head]) + kEllipsis + text.substr(starts[chars - tail]);
}

}  // namespace

std::string ShortenToFit(const std::string& text, double width, const TextWidth& measure) {
    if (measure(text) <= width) return text;
    std::string shown = text;
    for (const Word& found : PathWords(text)) {
        // Positions move as earlier cuts shorten the text: find the word anew.
        const std::string word = text.substr(found.begin, found.end - found.begin);
        const size_t at = shown.find(word);
        if (at == std::string::npos) continue;
        const std::vector<size_t> starts = CharStarts(shown, at, at + word.size());
        const size_t chars = starts.size() - 1;
        if (chars <= 2 * kKeptEnds + 1) continue;
        auto candidate = [&](size_t kept) { return CutMiddle(shown, starts, kept); };
        // Kept characters of the word, from the fewest allowed to all but one.
        size_t extra = MostThatFits(chars - 1 - 2 * kKeptEnds,
                                    [&](size_t more) { return measure(candidate(2 * kKeptEnds + more)) <= width; });
        shown = candidate(2 * kKeptEnds + extra);
        if (measure(shown) <= width) return shown;
    }
    // What is left is cut at its end.
    const std::vector<size_t> starts = CharStarts(shown, 0, shown.size());
    const size_t chars = starts.size() - 1;
    size_t kept = MostThatFits(chars, [&](size_t n) { return measure(shown.substr(0, starts[n]) + kEllipsis) <= width; });
    return shown.substr(0, starts[kept]) + kEllipsis;
}

}  // namespace platform
