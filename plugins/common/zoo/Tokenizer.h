// The WordPiece tokenizer of the vision-language text encoder: a text becomes "[CLS]", its
// vocabulary pieces (greedy longest match, continuation pieces prefixed "##"), "[SEP]" and padding,
// as 512 ids stored as floats. Text that is not valid UTF-8 loses its invalid bytes, so the same
// bytes always give the same ids.
#ifndef KV_PLUGIN_ZOO_TOKENIZER_H
#define KV_PLUGIN_ZOO_TOKENIZER_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#define MAX_TOKEN_NUM 512
/* The id after which the sequence stops (a fixed number, not looked up in the vocabulary). */
#define WP_END_ID 102

namespace wp {

using Vocab = std::unordered_map<std::string, int32_t>;

class BasicTokenizer {
public:
    explicit BasicTokenizer(bool lower_case) : lower_case(lower_case) {}
    virtual ~BasicTokenizer() = default;
    void split(const std::string& text, std::vector<std::string>& words, size_t limit) const;

    bool lower_case;
};

class WordpieceTokenizer {
public:
    WordpieceTokenizer(const Vocab& vocab, std::string unknown_token, int32_t max_word_bytes)
        : vocab(vocab), unknown_token(std::move(unknown_token)), max_word_bytes(max_word_bytes) {}
    virtual ~WordpieceTokenizer() = default;
    void split(const std::string& word, std::vector<std::string>& pieces) const;

    const Vocab& vocab;
    std::string unknown_token;
    int32_t max_word_bytes;
};

class FullTokenizer {
public:
    // Throws std::invalid_argument("Unable to open vocab file") when the file cannot be read.
    FullTokenizer(const std::string& vocab_file, bool lower_case);
    virtual ~FullTokenizer();
    FullTokenizer(const FullTokenizer&) = delete;
    FullTokenizer& operator=(const FullTokenizer&) = delete;

    void split(const std::string& text, std::vector<std::string>& pieces, size_t limit) const;
    void pieces_to_ids(const std::vector<std::string>& pieces, std::vector<int32_t>& ids) const;

    Vocab vocab;
    BasicTokenizer* basic = nullptr;
    WordpieceTokenizer* wordpiece = nullptr;
};

}  // namespace wp

// The whole chain into out[512]; 0.
int32_t string_to_tokens(const wp::FullTokenizer& tokenizer, const char* text, float* out);

#endif
