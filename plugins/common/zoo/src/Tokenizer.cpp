// The WordPiece tokenizer: vocabulary, basic split (cleaning, lower-casing with accent removal,
// punctuation and CJK words), greedy piece split and the id sequence of the text encoder.
#include "plugins/common/zoo/Tokenizer.h"

#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace wp {

namespace {

// Besides blanks this removes the carriage return that getline leaves on lines ending in CR LF,
// which would otherwise make vocabulary lookups miss.
std::string trim(const std::string& s) {
    const char* ws = " \t\n\v\f\r";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// The valid UTF-8 of a text: invalid bytes are dropped one by one.
std::string valid_utf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
        // Moving on by a single byte lets decoding resume at the next valid character: the bytes
        // FF 41 give "A".
        if (n <= 0) {
            ++p;
            --left;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        p += n;
        left -= n;
    }
    return out;
}

// The ASCII ranges add symbols such as $, + and ~, whose Unicode category is not punctuation; for
// the rest the first category letter P decides.
bool is_punct(utf8proc_int32_t c, const char* g) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126) || g[0] == 'P';
}

// Covers ideographs only. Kana and Hangul lie outside these ranges and are joined into words like
// letters.
bool is_cjk(utf8proc_int32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2CEAF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

// One token a line, its id the line number; a later line with the same text takes the id.
void read_vocab_file(const std::string& vocab_file, Vocab& vocab) {
    std::ifstream f(vocab_file);
    if (!f) throw std::invalid_argument("Unable to open vocab file");
    std::string line;
    // Blank lines use up an id too, so deleting one would shift the ids of all later tokens.
    int32_t id = 0;
    while (std::getline(f, line)) vocab[trim(line)] = id++;
}

}  // namespace

// Appends to words without clearing it. The loop stops as soon as the limit is reached, so the
// last word then holds just its first character: with limit 2, "ab cd ef" gives "ab" and "c". In
// string_to_tokens the pieces of that word fall past the end of the output, because [CLS] takes a
// place.
void BasicTokenizer::split(const std::string& raw, std::vector<std::string>& words,
                           size_t limit) const {
    std::string text = valid_utf8(raw);
    // Decomposition splits an accented letter into its base letter and a combining mark, which the
    // Mn test below drops: "Café" becomes "cafe". If the mapping fails, the text is used
    // undecomposed.
    if (lower_case) {
        utf8proc_uint8_t* nfd = nullptr;
        const utf8proc_ssize_t n =
            utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()),
                         static_cast<utf8proc_ssize_t>(text.size()), &nfd,
                         static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STABLE));
        if (n >= 0 && nfd) text.assign(reinterpret_cast<const char*>(nfd), static_cast<size_t>(n));
        std::free(nfd);
    }
    bool start = true;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0 && words.size() < limit) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
        if (n <= 0) break;  // cannot happen on the cleaned text
        const char* bytes = reinterpret_cast<const char*>(p);
        p += n;
        left -= n;
        if (lower_case) c = utf8proc_tolower(c);
        const char* g = utf8proc_category_string(c);
        if (c == 0 || c == 0xFFFD) continue;
        // Tab, line feed and carriage return are control characters as well, so they are exempted
        // here to reach the whitespace test. The others vanish without ending the word.
        if (c != 9 && c != 10 && c != 13 && g[0] == 'C') continue;
        if (lower_case && g[0] == 'M' && g[1] == 'n') continue;
        if (c == 9 || c == 10 || c == 32 || c == 13 || (g[0] == 'Z' && g[1] == 's')) {
            start = true;
            continue;
        }
        std::string ch;
        // Lower-casing may have changed the code point, so it is encoded anew; otherwise the
        // source bytes are copied.
        if (lower_case) {
            utf8proc_uint8_t buf[4];
            const utf8proc_ssize_t m = utf8proc_encode_char(c, buf);
            ch.assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
        } else {
            ch.assign(bytes, static_cast<size_t>(n));
        }
        // Such a character is a word by itself and also closes the word before it: "don't" gives
        // "don", "'" and "t".
        if (is_punct(c, g) || is_cjk(c)) {
            words.push_back(ch);
            start = true;
        } else if (start || words.empty()) {
            words.push_back(ch);
            start = false;
        } else {
            words.back() += ch;
        }
    }
}

// Takes the longest vocabulary entry at each position, with later pieces looked up under a "##"
// prefix. If the vocabulary has "play" and "##ing" but no longer match, "playing" gives those two.
void WordpieceTokenizer::split(const std::string& word, std::vector<std::string>& pieces) const {
    // The limit counts bytes, not characters; a common Chinese character takes three.
    if (static_cast<int64_t>(word.size()) > max_word_bytes) {
        pieces.push_back(unknown_token);
        return;
    }
    const size_t mark = pieces.size();
    size_t start = 0;
    while (start < word.size()) {
        bool found = false;
        for (size_t end = word.size(); end > start; --end) {
            std::string cand = word.substr(start, end - start);
            if (start > 0) cand = "##" + cand;
            if (vocab.count(cand)) {
                pieces.push_back(std::move(cand));
                start = end;
                found = true;
                break;
            }
        }
        if (!found) {
            // One unmatched position makes the whole word unknown. Pieces already found for it are
            // removed, while those of earlier words, below mark, stay.
            pieces.resize(mark);
            pieces.push_back(unknown_token);
            return;
        }
    }
}

FullTokenizer::FullTokenizer(const std::string& vocab_file, bool lower_case) {
    // Comes before the allocations, so a file that cannot be opened throws with nothing to free.
    read_vocab_file(vocab_file, vocab);
    basic = new BasicTokenizer(lower_case);
    wordpiece = new WordpieceTokenizer(vocab, "[UNK]", 200);
}

FullTokenizer::~FullTokenizer() {
    delete wordpiece;
    delete basic;
    std::printf("FullTokenizer delete\n");
    vocab.clear();
}

void FullTokenizer::split(const std::string& text, std::vector<std::string>& pieces,
                          size_t limit) const {
    std::vector<std::string> words;
    basic->split(text, words, limit);
    for (size_t i = 0; i < words.size(); ++i) {
        // Checked between words only, so the result can exceed the limit by the pieces of the last
        // word; the caller has to cut it.
        if (i > 0 && pieces.size() >= limit) break;
        wordpiece->split(words[i], pieces);
    }
}

void FullTokenizer::pieces_to_ids(const std::vector<std::string>& pieces,
                                  std::vector<int32_t>& ids) const {
    ids.clear();
    for (const std::string& p : pieces) {
        auto it = vocab.find(p);
        if (it == vocab.end()) {
            // A missing piece still gets an entry, so ids stays parallel to pieces. This can
            // happen when the vocabulary lacks a special token such as [CLS].
            std::cerr << "vocab missing key: " << p << "\n";
            ids.push_back(0);
        } else {
            ids.push_back(it->second);
        }
    }
}

}  // namespace wp

int32_t string_to_tokens(const wp::FullTokenizer& tokenizer, const char* text, float* out) {
    // out must hold MAX_TOKEN_NUM floats. Clearing it first matters because the copy loop below
    // can stop early, and the places after the end id then stay 0.
    for (int32_t i = 0; i < MAX_TOKEN_NUM; ++i) out[i] = 0.0f;
    std::vector<std::string> pieces;
    tokenizer.split(text ? std::string(text) : std::string(), pieces, MAX_TOKEN_NUM);
    pieces.insert(pieces.begin(), "[CLS]");
    pieces.push_back("[SEP]");
    while (pieces.size() < MAX_TOKEN_NUM) pieces.push_back("[PAD]");
    std::vector<int32_t> ids;
    tokenizer.pieces_to_ids(pieces, ids);
    // Two bounds are needed: split can return more pieces than fit, and [CLS] and [SEP] lengthen
    // the list further.
    for (size_t i = 0; i < ids.size() && i < MAX_TOKEN_NUM; ++i) {
        out[i] = static_cast<float>(ids[i]);
        if (ids[i] == WP_END_ID) break;
    }
    return 0;
}
