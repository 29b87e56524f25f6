// Where the player's text goes: a sink takes whole pieces of text and delivers each in one go.
// FdSink writes to a file descriptor (one write per piece, retried on EINTR and partial writes);
// StringSink collects the text in memory, so a whole run can be driven and checked in-process.
#pragma once

#include <string>
#include <string_view>

namespace players {

class TextSink {
  public:
    virtual ~TextSink() = default;
    // Delivers all of text; false when the destination refused it.
    virtual bool write_all(std::string_view text) = 0;
};

class FdSink final : public TextSink {
  public:
    explicit FdSink(int fd) : fd_(fd) {}
    bool write_all(std::string_view text) override;

  private:
    int fd_;
};

class StringSink final : public TextSink {
  public:
    bool write_all(std::string_view text) override {
        text_.append(text);
        return true;
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

}  // namespace players
