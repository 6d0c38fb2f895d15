// Reading and writing records from their field tables, keyed and positional.

#include <string>
#include <vector>

#include "record_internal.hpp"

namespace tarv::json {

namespace detail {

namespace {

std::string expectation(RecordName n) {
  return std::string(n.variant ? "struct variant " : "struct ") + std::string(n.name);
}

std::string with_elements(RecordName n, std::size_t count) {
  return expectation(n) + " with " + std::to_string(count) +
         (count == 1 ? " element" : " elements");
}

// Seen-marks for a record's fields; no allocation for ordinary records.
class Seen {
 public:
  explicit Seen(std::size_t n) : heap_(n > inline_size ? n : 0, false) {}
  [[nodiscard]] bool test(std::size_t i) const { return heap_.empty() ? small_[i] : heap_[i]; }
  void set(std::size_t i) {
    if (heap_.empty())
      small_[i] = true;
    else
      heap_[i] = true;
  }

 private:
  static constexpr std::size_t inline_size = 64;
  bool small_[inline_size] = {};
  std::vector<bool> heap_;
};

// Reads one field's value. A null for an optional field is no value; for
// any other field it is read (and refused) by the field's own type.
Result<void> read_field(Source& s, const FieldSpec& f, void* record) {
  if (f.presence == Presence::Optional) {
    auto k = s.peek();
    if (!k) return std::unexpected(k.error());
    if (*k == Kind::Null && !f.access->takes_null()) {
      f.access->clear(record);
      return s.skip();
    }
  }
  return f.access->read(s, record);
}

Result<void> settle_unseen(Source& s, const RecordDescriptor& d, void* record, Seen& seen) {
  const auto& fields = d.fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldSpec& f = fields[i];
    if (seen.test(i) || f.embedded) continue;
    switch (f.presence) {
      case Presence::Required: return std::unexpected(s.locate(Error::missing_field(f.key)));
      case Presence::Optional: f.access->clear(record); break;
      case Presence::Defaulted: break;
    }
  }
  return {};
}

// One key of a keyed record: read it, refuse it or pass over it. Returns
// false (in `claimed`) for a key that the record does not know.
Result<void> read_member(Source& s, const RecordDescriptor& d, void* record, Seen& seen,
                         std::string_view key, bool& claimed) {
  const int i = d.find(key);
  claimed = i >= 0;
  if (i < 0) return {};
  const FieldSpec& f = d.fields()[static_cast<std::size_t>(i)];
  if (seen.test(static_cast<std::size_t>(i)))
    return std::unexpected(s.fail(ErrorKind::DuplicateField, "duplicate field `" + f.key + "`"));
  seen.set(static_cast<std::size_t>(i));
  return read_field(s, f, record);
}

Result<void> read_keyed(Source& s, const RecordDescriptor& d, void* record) {
  if (auto r = s.enter_object(); !r) return r;
  Seen seen(d.fields().size());
  for (;;) {
    auto key = s.next_key();
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    bool claimed = false;
    if (auto r = read_member(s, d, record, seen, **key, claimed); !r) return r;
    if (claimed) continue;
    if (d.refuses_unknown())
      return std::unexpected(
          s.fail(ErrorKind::UnknownField,
                 "unknown field `" + std::string(**key) + "`, expected " + d.key_list()));
    if (auto r = s.skip(); !r) return r;
  }
  return settle_unseen(s, d, record, seen);
}

// A record with embedded records takes its object whole: it claims its own
// keys, and each embedded record reads from the keys left over.
Result<void> read_keyed_embedding(Source& s, const RecordDescriptor& d, void* record) {
  Value holder;
  const Value* whole = s.borrow();
  if (whole) {
    if (auto r = s.skip(); !r) return r;
  } else {
    auto taken = s.take();
    if (!taken) return std::unexpected(taken.error());
    holder = std::move(*taken);
    whole = &holder;
  }
  ValueSource buffer(*whole, true);
  (void)buffer.peek();
  if (auto r = buffer.enter_object(); !r) return r;
  Seen seen(d.fields().size());
  Object rest;
  for (;;) {
    auto key = buffer.next_key();
    if (!key) return std::unexpected(s.locate(key.error()));
    if (!*key) break;
    bool claimed = false;
    if (auto r = read_member(buffer, d, record, seen, **key, claimed); !r)
      return std::unexpected(s.locate(r.error()));
    if (claimed) continue;
    std::string name(**key);
    auto value = buffer.take();
    if (!value) return std::unexpected(s.locate(value.error()));
    rest.append_unmerged(std::move(name), std::move(*value));
  }
  if (auto r = settle_unseen(buffer, d, record, seen); !r)
    return std::unexpected(s.locate(r.error()));
  const Value leftover(std::move(rest));
  for (const FieldSpec& f : d.fields()) {
    if (!f.embedded) continue;
    ValueSource inner(leftover, true);
    if (auto r = read_record(inner, *f.embedded, f.access->inner(record)); !r)
      return std::unexpected(s.locate(r.error()));
  }
  return {};
}

Result<void> read_positional(Source& s, const RecordDescriptor& d, void* record, RecordName name) {
  if (auto r = s.enter_array(); !r) return r;
  std::vector<const FieldSpec*> fields;
  for (const FieldSpec& f : d.fields())
    if (!f.keyed_only) fields.push_back(&f);
  bool ended = false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldSpec& f = *fields[i];
    if (!ended) {
      auto more = s.next_element();
      if (!more) return std::unexpected(more.error());
      ended = !*more;
    }
    if (ended) {
      if (!f.omittable)
        return std::unexpected(
            s.fail(ErrorKind::InvalidLength, "invalid length " + std::to_string(i) + ", expected " +
                                                 with_elements(name, fields.size())));
      if (f.presence == Presence::Optional) f.access->clear(record);
      continue;
    }
    if (auto r = read_field(s, f, record); !r) return r;
  }
  if (ended) return {};
  auto more = s.next_element();
  if (!more) return std::unexpected(more.error());
  if (*more) return std::unexpected(s.too_many_elements(fields.size()));
  return {};
}

}  // namespace

Result<void> read_record_named(Source& s, const RecordDescriptor& d, void* record,
                               RecordName name) {
  auto k = s.peek();
  if (!k) return std::unexpected(k.error());
  if (*k == Kind::Object)
    return d.has_embedded() ? read_keyed_embedding(s, d, record) : read_keyed(s, d, record);
  // A record carrying another record's keys at its own level has no
  // positional form.
  if (*k == Kind::Array && !d.has_embedded()) return read_positional(s, d, record, name);
  auto t = s.next();
  if (!t) return std::unexpected(t.error());
  return std::unexpected(s.fail(ErrorKind::InvalidType, invalid_type(*t, expectation(name))));
}

void write_fields(Sink& s, const RecordDescriptor& d, const void* record) {
  for (const FieldSpec& f : d.fields()) {
    if (f.embedded) {
      write_fields(s, *f.embedded, f.access->inner(record));
      continue;
    }
    switch (f.written) {
      case Written::Always: break;
      case Written::IfPresent:
        if (f.access->absent(record)) continue;
        break;
      case Written::IfNonEmpty:
        if (f.access->empty(record)) continue;
        break;
      case Written::IfTrue:
        if (f.access->is_false(record)) continue;
        break;
      case Written::Never: continue;
    }
    s.key(f.key);
    f.access->write(s, record);
  }
}

}  // namespace detail

Result<void> read_record(Source& s, const RecordDescriptor& d, void* record) {
  return detail::read_record_named(s, d, record, {d.name(), false});
}

void write_record(Sink& s, const RecordDescriptor& d, const void* record) {
  s.begin_object();
  detail::write_fields(s, d, record);
  s.end_object();
}

}  // namespace tarv::json
