#pragma once
// Declaring how a type travels as JSON. Each record declares its fields
// once; that one declaration drives writing (to a value or straight to
// text) and reading (from a parsed value, or straight from bytes; keyed or
// positional). The declaration is a function found by argument-dependent
// lookup, declared in the type's header and defined in its .cpp:
//
//   // --- header, in the type's own namespace ---------------------------
//   enum class ToolStage { Request, Start, End };
//   const tarv::json::EnumDescriptor& json_enum(tarv::json::Tag<ToolStage>);
//
//   struct TurnToken {
//       std::string launch_id;
//       std::uint64_t sequence = 0;
//       std::optional<std::string> provider_turn_id;
//   };
//   const tarv::json::RecordDescriptor& json_record(tarv::json::Tag<TurnToken>);
//
//   struct Failed { std::string code; };                  // a variant with fields
//   struct Completed {};                                  // a variant without fields
//   struct Outcome : std::variant<Completed, Failed> {    // tagged by "type"
//       using variant::variant;
//   };
//   const tarv::json::RecordDescriptor& json_record(tarv::json::Tag<Failed>);
//   const tarv::json::UnionDescriptor& json_union(tarv::json::Tag<Outcome>);
//
//   struct Notice { std::string text; };
//   struct CoreFact : std::variant<Notice, tarv::json::Value> {  // untagged
//       using variant::variant;
//   };
//   const tarv::json::UnionDescriptor& json_union(tarv::json::Tag<CoreFact>);
//
//   struct Definition { std::string id; std::string command; };
//   const tarv::json::RecordDescriptor& json_record(tarv::json::Tag<Definition>);
//   struct Status {
//       Definition definition;            // its keys sit beside Status's own
//       bool installed = false;
//       std::uint32_t rows = 24;
//   };
//   const tarv::json::RecordDescriptor& json_record(tarv::json::Tag<Status>);
//
//   // --- .cpp -------------------------------------------------------------
//   namespace json = tarv::json;
//   const json::EnumDescriptor& json_enum(json::Tag<ToolStage>) {
//       static const auto d = json::Enum<ToolStage>("ToolStage")
//           .value(ToolStage::Request, "request")
//           .value(ToolStage::Start, "start")
//           .value(ToolStage::End, "end")
//           .build();
//       return d;
//   }
//   const json::RecordDescriptor& json_record(json::Tag<TurnToken>) {
//       static const auto d = json::Record<TurnToken>("TurnToken")
//           .field("launchID", &TurnToken::launch_id)
//           .field("sequence", &TurnToken::sequence)
//           .field("providerTurnID", &TurnToken::provider_turn_id)  // always; null when absent
//           .build();
//       return d;
//   }
//   const json::RecordDescriptor& json_record(json::Tag<Failed>) {
//       static const auto d = json::Record<Failed>("Failed").field("code", &Failed::code).build();
//       return d;
//   }
//   const json::UnionDescriptor& json_union(json::Tag<Outcome>) {
//       static const auto d = json::TaggedUnion<Outcome>("Outcome", "type")
//           .variant("completed", "Completed")      // in the std::variant's order
//           .variant("failed", "Failed")
//           .build();
//       return d;
//   }
//   const json::UnionDescriptor& json_union(json::Tag<CoreFact>) {
//       static const auto d = json::UntaggedUnion<CoreFact>("CoreFact").build();
//       return d;
//   }
//   const json::RecordDescriptor& json_record(json::Tag<Definition>) {
//       static const auto d = json::Record<Definition>("LauncherDefinition")
//           .field("id", &Definition::id, json::alias("launcher_id"))  // second name, read only
//           .field("command", &Definition::command)
//           .refuse_unknown()                            // only where a record says so
//           .build();
//       return d;
//   }
//   const json::RecordDescriptor& json_record(json::Tag<Status>) {
//       static const auto d = json::Record<Status>("Status")
//           .embed(&Status::definition)                  // read from an object only
//           .field("installed", &Status::installed, json::if_true, json::defaulted)
//           .field("rows", &Status::rows, json::defaulted, json::omittable)
//           .build();
//       return d;
//   }
//
// Declare json_record / json_enum / json_union right after the type, in
// the same header: a use that comes before the declaration does not see it.
//
// Field options (any order, each optional):
//   writing: json::always (default), json::if_present, json::if_non_empty,
//            json::if_true, json::never
//   reading: json::required (default, except std::optional members, which
//            default to json::optional_read), json::optional_read,
//            json::defaulted (absent: the member keeps the value the
//            record's default constructor gave it)
//   json::omittable: the positional form may end before this element
//   json::keyed_only: read from an object only; the positional form has no
//            element for it (it keeps the default it was given)
//   json::alias("name"): a second key name accepted on reading
// Field types: bool, u8/u16/u32/u64, i32/i64, float/double, std::string,
// std::optional<T>, std::vector<T>, std::array<T, N> (exactly N elements),
// json::Map<T>, std::pair<A, B>,
// json::Value (any JSON value), and every type with a declaration.
//
// Reading and writing: see tarv/json/json.hpp (from_value, from_bytes,
// to_value, to_text).

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tarv/json/codec.hpp"

namespace tarv::json {

enum class Written : std::uint8_t { Always, IfPresent, IfNonEmpty, IfTrue, Never };
enum class Presence : std::uint8_t { Required, Optional, Defaulted };
struct Omittable {};
struct KeyedOnly {};
struct Alias {
  std::string_view name;
};

inline constexpr Written always = Written::Always;
inline constexpr Written if_present = Written::IfPresent;
inline constexpr Written if_non_empty = Written::IfNonEmpty;
inline constexpr Written if_true = Written::IfTrue;
inline constexpr Written never = Written::Never;
inline constexpr Presence required = Presence::Required;
inline constexpr Presence optional_read = Presence::Optional;
inline constexpr Presence defaulted = Presence::Defaulted;
inline constexpr Omittable omittable{};
inline constexpr KeyedOnly keyed_only{};
constexpr Alias alias(std::string_view name) { return Alias{name}; }

// ---- type-erased field access (one small object per declared field) ----

class FieldAccess {
 public:
  virtual ~FieldAccess() = default;
  virtual Result<void> read(Source& s, void* record) const = 0;
  virtual void write(Sink& s, const void* record) const = 0;
  // No value (an empty std::optional), for "if present".
  [[nodiscard]] virtual bool absent(const void* record) const = 0;
  [[nodiscard]] virtual bool empty(const void* record) const = 0;
  [[nodiscard]] virtual bool is_false(const void* record) const = 0;
  // Gives an optional member no value.
  virtual void clear(void* record) const = 0;
  // Whether null is a value of this field's type (`any JSON value`).
  [[nodiscard]] virtual bool takes_null() const = 0;
  // For an embedded record: where it sits inside the outer one.
  [[nodiscard]] virtual void* inner(void* record) const { return record; }
  [[nodiscard]] virtual const void* inner(const void* record) const { return record; }
};

struct FieldSpec {
  std::string key;
  std::string alias;  // empty: none
  Written written = Written::Always;
  Presence presence = Presence::Required;
  bool omittable = false;
  bool keyed_only = false;
  std::unique_ptr<FieldAccess> access;
  // Set for an embedded record (its fields stand at the outer level).
  const RecordDescriptor* embedded = nullptr;
};

class RecordDescriptor {
 public:
  RecordDescriptor() = default;
  RecordDescriptor(RecordDescriptor&&) noexcept = default;
  RecordDescriptor& operator=(RecordDescriptor&&) noexcept = default;

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::vector<FieldSpec>& fields() const { return fields_; }
  [[nodiscard]] bool refuses_unknown() const { return refuse_unknown_; }
  [[nodiscard]] bool has_embedded() const { return has_embedded_; }
  // Index of the field named `key` (or its second name), or -1.
  [[nodiscard]] int find(std::string_view key) const;
  // "`a`, `b`" list of keys, for "unknown field" texts.
  [[nodiscard]] const std::string& key_list() const { return key_list_; }

 private:
  template <class T>
  friend class Record;
  void finish();

  std::string name_;
  std::vector<FieldSpec> fields_;
  bool refuse_unknown_ = false;
  bool has_embedded_ = false;
  std::string key_list_;
};

namespace detail {

template <class R, class M>
class MemberAccess final : public FieldAccess {
 public:
  explicit MemberAccess(M R::*member) : member_(member) {}
  Result<void> read(Source& s, void* record) const override {
    return read_into(s, static_cast<R*>(record)->*member_);
  }
  void write(Sink& s, const void* record) const override {
    write_from(s, static_cast<const R*>(record)->*member_);
  }
  bool absent(const void* record) const override {
    if constexpr (is_optional<M>::value)
      return !(static_cast<const R*>(record)->*member_).has_value();
    else
      return false;
  }
  bool empty(const void* record) const override {
    return is_empty(static_cast<const R*>(record)->*member_);
  }
  bool is_false(const void* record) const override {
    if constexpr (std::is_same_v<M, bool>)
      return !(static_cast<const R*>(record)->*member_);
    else if constexpr (std::is_same_v<M, std::optional<bool>>) {
      const auto& v = static_cast<const R*>(record)->*member_;
      return !v || !*v;
    } else
      return false;
  }
  void clear(void* record) const override {
    if constexpr (is_optional<M>::value)
      (static_cast<R*>(record)->*member_).reset();
    else if constexpr (std::is_same_v<M, Value>)
      static_cast<R*>(record)->*member_ = Value{};
  }
  bool takes_null() const override { return std::is_same_v<M, Value>; }

 private:
  M R::*member_;
};

template <class R, class M>
class EmbedAccess final : public FieldAccess {
 public:
  explicit EmbedAccess(M R::*member) : member_(member) {}
  Result<void> read(Source& s, void* record) const override {
    return read_into(s, static_cast<R*>(record)->*member_);
  }
  void write(Sink& s, const void* record) const override {
    write_from(s, static_cast<const R*>(record)->*member_);
  }
  bool absent(const void*) const override { return false; }
  bool empty(const void*) const override { return false; }
  bool is_false(const void*) const override { return false; }
  void clear(void*) const override {}
  bool takes_null() const override { return false; }
  void* inner(void* record) const override { return &(static_cast<R*>(record)->*member_); }
  const void* inner(const void* record) const override {
    return &(static_cast<const R*>(record)->*member_);
  }

 private:
  M R::*member_;
};

inline void apply_option(FieldSpec& f, Written w) { f.written = w; }
inline void apply_option(FieldSpec& f, Presence p) { f.presence = p; }
inline void apply_option(FieldSpec& f, Omittable) { f.omittable = true; }
inline void apply_option(FieldSpec& f, KeyedOnly) { f.keyed_only = true; }
inline void apply_option(FieldSpec& f, Alias a) { f.alias = std::string(a.name); }

}  // namespace detail

// Builds a RecordDescriptor for T (default-constructible).
template <class T>
class Record {
 public:
  explicit Record(std::string_view name) { d_.name_ = std::string(name); }

  template <class M, class... Options>
  Record&& field(std::string_view key, M T::*member, Options... options) && {
    FieldSpec f;
    f.key = std::string(key);
    if constexpr (detail::is_optional<M>::value) f.presence = Presence::Optional;
    (detail::apply_option(f, options), ...);
    f.access = std::make_unique<detail::MemberAccess<T, M>>(member);
    d_.fields_.push_back(std::move(f));
    return std::move(*this);
  }

  // The fields of another record, written and read at this record's own
  // level. Such a record is read from an object only.
  template <class M>
  requires DescribedRecord<M> Record && embed(M T::*member) && {
    FieldSpec f;
    f.key = json_record(Tag<M>{}).name();
    f.embedded = &json_record(Tag<M>{});
    f.access = std::make_unique<detail::EmbedAccess<T, M>>(member);
    d_.fields_.push_back(std::move(f));
    return std::move(*this);
  }

  // Unknown keys fail with "unknown field `k`, expected ..." instead of
  // being skipped.
  Record&& refuse_unknown() && {
    d_.refuse_unknown_ = true;
    return std::move(*this);
  }

  RecordDescriptor build() && {
    d_.finish();
    return std::move(d_);
  }

 private:
  RecordDescriptor d_;
};

// ---- plain enumerations ----

class EnumDescriptor {
 public:
  struct Entry {
    std::int64_t value;
    std::string name;
  };
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] bool by_index() const { return by_index_; }
  [[nodiscard]] bool empty_object_as_unit() const { return empty_object_as_unit_; }
  [[nodiscard]] const std::string& name_list() const { return name_list_; }
  [[nodiscard]] int find(std::string_view name) const;
  [[nodiscard]] int find(std::int64_t value) const;

 private:
  template <class T>
  requires std::is_enum_v<T>
  friend class Enum;
  void finish();

  std::string name_;
  std::vector<Entry> entries_;
  bool by_index_ = false;
  bool empty_object_as_unit_ = false;
  std::string name_list_;
};

// Builds an EnumDescriptor: values in declaration order (the order of the
// names in "unknown variant" texts and of the indexes).
template <class T>
requires std::is_enum_v<T>
class Enum {
 public:
  explicit Enum(std::string_view name) { d_.name_ = std::string(name); }
  Enum&& value(T v, std::string_view name) && {
    d_.entries_.push_back({static_cast<std::int64_t>(v), std::string(name)});
    return std::move(*this);
  }
  // An unsigned integer also names a value, by its position.
  Enum&& by_index() && {
    d_.by_index_ = true;
    return std::move(*this);
  }
  // In the one-key object form, {} stands for "no data" as well as null.
  Enum&& empty_object_as_unit() && {
    d_.empty_object_as_unit_ = true;
    return std::move(*this);
  }
  EnumDescriptor build() && {
    d_.finish();
    return std::move(d_);
  }

 private:
  EnumDescriptor d_;
};

// ---- unions: std::variant, or a type publicly derived from one ----

enum class UnionStyle : std::uint8_t { InternallyTagged, ExternallyTagged, Untagged };

class VariantAccess {
 public:
  virtual ~VariantAccess() = default;
  // Makes the union hold this alternative, default-constructed; returns it.
  virtual void* emplace(void* u) const = 0;
  // The alternative held, or nullptr when the union holds another.
  [[nodiscard]] virtual const void* get(const void* u) const = 0;
  // The alternative's record, or nullptr when it is not a declared record.
  [[nodiscard]] virtual const RecordDescriptor* record() const = 0;
  // An empty struct that is not a declared record: a variant without data.
  [[nodiscard]] virtual bool is_unit() const = 0;
  // The alternative's own form (externally tagged data, untagged tries).
  virtual Result<void> read(Source& s, void* alt) const = 0;
  virtual void write(Sink& s, const void* alt) const = 0;
};

struct VariantSpec {
  std::string name;       // tag value / external name
  std::string type_name;  // for "struct variant <Enum>::<Variant>"
  std::unique_ptr<VariantAccess> access;
};

class UnionDescriptor {
 public:
  UnionDescriptor() = default;
  UnionDescriptor(UnionDescriptor&&) noexcept = default;
  UnionDescriptor& operator=(UnionDescriptor&&) noexcept = default;

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] UnionStyle style() const { return style_; }
  [[nodiscard]] const std::string& tag() const { return tag_; }
  [[nodiscard]] bool tag_by_index() const { return tag_by_index_; }
  [[nodiscard]] const std::vector<VariantSpec>& variants() const { return variants_; }
  [[nodiscard]] const std::string& name_list() const { return name_list_; }
  [[nodiscard]] int find(std::string_view name) const;
  [[nodiscard]] std::size_t index(const void* u) const { return index_(u); }

 private:
  template <class U, UnionStyle S>
  friend class UnionBuilder;
  void finish();

  std::string name_;
  UnionStyle style_ = UnionStyle::InternallyTagged;
  std::string tag_;
  bool tag_by_index_ = true;
  std::vector<VariantSpec> variants_;
  std::size_t (*index_)(const void*) = nullptr;
  std::string name_list_;
};

namespace detail {

template <class... A>
std::variant<A...>& as_variant(std::variant<A...>& v) {
  return v;
}
template <class... A>
const std::variant<A...>& as_variant(const std::variant<A...>& v) {
  return v;
}
template <class U>
using variant_base_t = std::remove_cvref_t<decltype(as_variant(std::declval<U&>()))>;

template <class U, std::size_t I>
class AlternativeAccess final : public VariantAccess {
  using Base = variant_base_t<U>;
  using Alt = std::variant_alternative_t<I, Base>;

 public:
  void* emplace(void* u) const override {
    return &static_cast<Base&>(*static_cast<U*>(u)).template emplace<I>();
  }
  const void* get(const void* u) const override {
    return std::get_if<I>(&static_cast<const Base&>(*static_cast<const U*>(u)));
  }
  const RecordDescriptor* record() const override {
    if constexpr (DescribedRecord<Alt>)
      return &json_record(Tag<Alt>{});
    else
      return nullptr;
  }
  bool is_unit() const override { return std::is_empty_v<Alt> && !DescribedRecord<Alt>; }
  Result<void> read(Source& s, void* alt) const override {
    if constexpr (std::is_empty_v<Alt> && !DescribedRecord<Alt>) {
      auto k = s.peek();
      if (!k) return std::unexpected(k.error());
      return s.skip();
    } else {
      return read_into(s, *static_cast<Alt*>(alt));
    }
  }
  void write(Sink& s, const void* alt) const override {
    if constexpr (std::is_empty_v<Alt> && !DescribedRecord<Alt>)
      s.null();
    else
      write_from(s, *static_cast<const Alt*>(alt));
  }
};

template <class U, std::size_t... I>
std::vector<std::unique_ptr<VariantAccess>> make_alternatives(std::index_sequence<I...>) {
  std::vector<std::unique_ptr<VariantAccess>> out;
  (out.push_back(std::make_unique<AlternativeAccess<U, I>>()), ...);
  return out;
}

}  // namespace detail

template <class U, UnionStyle S>
class UnionBuilder {
  using Base = detail::variant_base_t<U>;

 public:
  UnionBuilder(std::string_view name, std::string_view tag) {
    d_.name_ = std::string(name);
    d_.style_ = S;
    d_.tag_ = std::string(tag);
    d_.index_ = [](const void* u) {
      return static_cast<const Base&>(*static_cast<const U*>(u)).index();
    };
    pending_ = detail::make_alternatives<U>(std::make_index_sequence<std::variant_size_v<Base>>{});
  }

  // The next alternative of the std::variant, in its order: its name in
  // JSON and its name in expectation texts ("struct variant E::<type_name>").
  UnionBuilder&& variant(std::string_view name, std::string_view type_name = {}) && {
    const std::size_t i = d_.variants_.size();
    if (i >= pending_.size()) throw std::logic_error("more JSON variants than alternatives");
    d_.variants_.push_back({std::string(name), std::string(type_name.empty() ? name : type_name),
                            std::move(pending_[i])});
    return std::move(*this);
  }
  // Whether an unsigned integer tag names a variant by position (default: yes).
  UnionBuilder&& tag_by_index(bool on) && {
    d_.tag_by_index_ = on;
    return std::move(*this);
  }

  UnionDescriptor build() && {
    if constexpr (S == UnionStyle::Untagged) {
      for (std::size_t i = d_.variants_.size(); i < pending_.size(); ++i)
        d_.variants_.push_back({{}, {}, std::move(pending_[i])});
    }
    if (d_.variants_.size() != pending_.size())
      throw std::logic_error("every alternative needs its JSON variant name");
    d_.finish();
    return std::move(d_);
  }

 protected:
  UnionDescriptor d_;
  std::vector<std::unique_ptr<VariantAccess>> pending_;
};

// {"<tag>": "<variant>", ...the variant's fields}; also [tag, fields...].
template <class U>
class TaggedUnion : public UnionBuilder<U, UnionStyle::InternallyTagged> {
 public:
  TaggedUnion(std::string_view name, std::string_view tag)
      : UnionBuilder<U, UnionStyle::InternallyTagged>(name, tag) {}
};

// "<variant>" for a variant without data, {"<variant>": data} otherwise.
template <class U>
class ExternalUnion : public UnionBuilder<U, UnionStyle::ExternallyTagged> {
 public:
  explicit ExternalUnion(std::string_view name)
      : UnionBuilder<U, UnionStyle::ExternallyTagged>(name, {}) {}
};

// Each alternative's own form, tried in the std::variant's order.
template <class U>
class UntaggedUnion : public UnionBuilder<U, UnionStyle::Untagged> {
 public:
  explicit UntaggedUnion(std::string_view name) : UnionBuilder<U, UnionStyle::Untagged>(name, {}) {}
};

}  // namespace tarv::json
