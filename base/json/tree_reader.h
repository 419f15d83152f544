/*
 * Declares a cursor over a tree it does not own: the root passed in must outlive the reader and
 * stay unchanged while it is read. Its state is the value due next plus a stack of open
 * containers.
 */
#pragma once
// Engine-internal: the Reader over a parsed value tree. Use json::read instead.

#include <array>

#include "base/json/reader.h"

namespace velpra::json::detail {

class TreeReader final : public Reader {
 public:
  explicit TreeReader(const Value& root) : next_(&root) {}

  bool reads_text() const override { return false; }
  bool peek(Kind& kind) override;
  bool read_null(std::string_view expecting) override;
  bool read_bool(bool& out, std::string_view expecting) override;
  bool read_number(Number& out, std::string_view expecting) override;
  std::string_view wide_integer() const override { return {}; }
  bool read_string(std::string& out, std::string_view expecting) override;
  bool read_str(std::string_view& out, std::string_view expecting) override;
  bool read_null_if_present(bool& was_null) override;
  bool begin_array(std::string_view expecting) override;
  bool next_element(bool& more) override;
  bool end_array() override;
  bool begin_object(std::string_view expecting) override;
  bool next_key(std::string_view& key, bool& more) override;
  bool end_object() override;
  bool skip_value() override;
  bool read_value(Value& out, Duplicates duplicates) override;
  bool buffer_value(Value& storage, const Value*& out) override;
  void fail_invalid_type(std::string_view expecting) override;
  // Failures here are set without a position, and there is no text to move past after one, so
  // these three do nothing.
  void locate_error() override {}
  void leave_array_after_error() override {}
  void leave_object_after_error() override {}

 private:
  bool open(const Value* container);
  // The value the next value operation takes; null where none is due.
  const Value* take();

  // An open container and the index of its next element or member to hand out.
  struct Frame {
    const Value* container = nullptr;
    std::size_t index = 0;
  };
  const Value* next_;
  // open raises top_ before storing, so slot 0 stays unused and top_ == 0 means no container is
  // open.
  std::array<Frame, kMaxDepth + 2> stack_{};
  int top_ = 0;
  int remaining_depth_ = kMaxDepth + 1;
};

}  // namespace velpra::json::detail
