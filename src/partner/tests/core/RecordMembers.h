// The members of a plain record, one by one, without a list of them written by hand: a test that
// walks a record this way fills and compares every member the compiler knows of, so a field added
// to the record takes part though no test names it.
//
// For aggregates of up to 64 members (arrays and nested records count as one each). The members are
// found by structured bindings; their number by how many braced initialisers the record takes.
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace record_members {

constexpr size_t kMaxMembers = 64;

// Stands for any member's initialiser; only asked about, never called.
struct AnyMember {
  template <typename T>
  operator T&() const;
};

template <typename T, size_t... I>
constexpr bool TakesInitialisers(std::index_sequence<I...>) {
  return requires { T{{(static_cast<void>(I), AnyMember{})}...}; };
}

// The number of members: the most braced initialisers, one per member, the record takes.
template <typename T, size_t N = 0>
constexpr size_t MemberCount() {
  static_assert(std::is_aggregate_v<T>, "only plain records are walked");
  if constexpr (N < kMaxMembers + 1 && TakesInitialisers<T>(std::make_index_sequence<N + 1>{}))
    return MemberCount<T, N + 1>();
  else
    return N;
}

// clang-format off
#define LC_MEMBERS_1 m1
#define LC_MEMBERS_2 LC_MEMBERS_1, m2
#define LC_MEMBERS_3 LC_MEMBERS_2, m3
#define LC_MEMBERS_4 LC_MEMBERS_3, m4
#define LC_MEMBERS_5 LC_MEMBERS_4, m5
#define LC_MEMBERS_6 LC_MEMBERS_5, m6
#define LC_MEMBERS_7 LC_MEMBERS_6, m7
#define LC_MEMBERS_8 LC_MEMBERS_7, m8
#define LC_MEMBERS_9 LC_MEMBERS_8, m9
#define LC_MEMBERS_10 LC_MEMBERS_9, m10
#define LC_MEMBERS_11 LC_MEMBERS_10, m11
#define LC_MEMBERS_12 LC_MEMBERS_11, m12
#define LC_MEMBERS_13 LC_MEMBERS_12, m13
#define LC_MEMBERS_14 LC_MEMBERS_13, m14
#define LC_MEMBERS_15 LC_MEMBERS_14, m15
#define LC_MEMBERS_16 LC_MEMBERS_15, m16
#define LC_MEMBERS_17 LC_MEMBERS_16, m17
#define LC_MEMBERS_18 LC_MEMBERS_17, m18
#define LC_MEMBERS_19 LC_MEMBERS_18, m19
#define LC_MEMBERS_20 LC_MEMBERS_19, m20
#define LC_MEMBERS_21 LC_MEMBERS_20, m21
#define LC_MEMBERS_22 LC_MEMBERS_21, m22
#define LC_MEMBERS_23 LC_MEMBERS_22, m23
#define LC_MEMBERS_24 LC_MEMBERS_23, m24
#define LC_MEMBERS_25 LC_MEMBERS_24, m25
#define LC_MEMBERS_26 LC_MEMBERS_25, m26
#define LC_MEMBERS_27 LC_MEMBERS_26, m27
#define LC_MEMBERS_28 LC_MEMBERS_27, m28
#define LC_MEMBERS_29 LC_MEMBERS_28, m29
#define LC_MEMBERS_30 LC_MEMBERS_29, m30
#define LC_MEMBERS_31 LC_MEMBERS_30, m31
#define LC_MEMBERS_32 LC_MEMBERS_31, m32
#define LC_MEMBERS_33 LC_MEMBERS_32, m33
#define LC_MEMBERS_34 LC_MEMBERS_33, m34
#define LC_MEMBERS_35 LC_MEMBERS_34, m35
#define LC_MEMBERS_36 LC_MEMBERS_35, m36
#define LC_MEMBERS_37 LC_MEMBERS_36, m37
#define LC_MEMBERS_38 LC_MEMBERS_37, m38
#define LC_MEMBERS_39 LC_MEMBERS_38, m39
#define LC_MEMBERS_40 LC_MEMBERS_39, m40
#define LC_MEMBERS_41 LC_MEMBERS_40, m41
#define LC_MEMBERS_42 LC_MEMBERS_41, m42
#define LC_MEMBERS_43 LC_MEMBERS_42, m43
#define LC_MEMBERS_44 LC_MEMBERS_43, m44
#define LC_MEMBERS_45 LC_MEMBERS_44, m45
#define LC_MEMBERS_46 LC_MEMBERS_45, m46
#define LC_MEMBERS_47 LC_MEMBERS_46, m47
#define LC_MEMBERS_48 LC_MEMBERS_47, m48
#define LC_MEMBERS_49 LC_MEMBERS_48, m49
#define LC_MEMBERS_50 LC_MEMBERS_49, m50
#define LC_MEMBERS_51 LC_MEMBERS_50, m51
#define LC_MEMBERS_52 LC_MEMBERS_51, m52
#define LC_MEMBERS_53 LC_MEMBERS_52, m53
#define LC_MEMBERS_54 LC_MEMBERS_53, m54
#define LC_MEMBERS_55 LC_MEMBERS_54, m55
#define LC_MEMBERS_56 LC_MEMBERS_55, m56
#define LC_MEMBERS_57 LC_MEMBERS_56, m57
#define LC_MEMBERS_58 LC_MEMBERS_57, m58
#define LC_MEMBERS_59 LC_MEMBERS_58, m59
#define LC_MEMBERS_60 LC_MEMBERS_59, m60
#define LC_MEMBERS_61 LC_MEMBERS_60, m61
#define LC_MEMBERS_62 LC_MEMBERS_61, m62
#define LC_MEMBERS_63 LC_MEMBERS_62, m63
#define LC_MEMBERS_64 LC_MEMBERS_63, m64
#define LC_TIE_MEMBERS(n) \
  if constexpr (kCount == n) { \
    auto& [LC_MEMBERS_##n] = record; \
    return std::tie(LC_MEMBERS_##n); \
  } else
// clang-format on

// A tuple of references to the record's members, in declaration order.
template <typename T>
auto Tie(T& record) {
  constexpr size_t kCount = MemberCount<std::remove_const_t<T>>();
  static_assert(kCount >= 1 && kCount <= kMaxMembers, "a record of more members than the walk knows");
  // clang-format off
  LC_TIE_MEMBERS(1) LC_TIE_MEMBERS(2) LC_TIE_MEMBERS(3) LC_TIE_MEMBERS(4) LC_TIE_MEMBERS(5) LC_TIE_MEMBERS(6) LC_TIE_MEMBERS(7) LC_TIE_MEMBERS(8)
  LC_TIE_MEMBERS(9) LC_TIE_MEMBERS(10) LC_TIE_MEMBERS(11) LC_TIE_MEMBERS(12) LC_TIE_MEMBERS(13) LC_TIE_MEMBERS(14) LC_TIE_MEMBERS(15) LC_TIE_MEMBERS(16)
  LC_TIE_MEMBERS(17) LC_TIE_MEMBERS(18) LC_TIE_MEMBERS(19) LC_TIE_MEMBERS(20) LC_TIE_MEMBERS(21) LC_TIE_MEMBERS(22) LC_TIE_MEMBERS(23) LC_TIE_MEMBERS(24)
  LC_TIE_MEMBERS(25) LC_TIE_MEMBERS(26) LC_TIE_MEMBERS(27) LC_TIE_MEMBERS(28) LC_TIE_MEMBERS(29) LC_TIE_MEMBERS(30) LC_TIE_MEMBERS(31) LC_TIE_MEMBERS(32)
  LC_TIE_MEMBERS(33) LC_TIE_MEMBERS(34) LC_TIE_MEMBERS(35) LC_TIE_MEMBERS(36) LC_TIE_MEMBERS(37) LC_TIE_MEMBERS(38) LC_TIE_MEMBERS(39) LC_TIE_MEMBERS(40)
  LC_TIE_MEMBERS(41) LC_TIE_MEMBERS(42) LC_TIE_MEMBERS(43) LC_TIE_MEMBERS(44) LC_TIE_MEMBERS(45) LC_TIE_MEMBERS(46) LC_TIE_MEMBERS(47) LC_TIE_MEMBERS(48)
  LC_TIE_MEMBERS(49) LC_TIE_MEMBERS(50) LC_TIE_MEMBERS(51) LC_TIE_MEMBERS(52) LC_TIE_MEMBERS(53) LC_TIE_MEMBERS(54) LC_TIE_MEMBERS(55) LC_TIE_MEMBERS(56)
  LC_TIE_MEMBERS(57) LC_TIE_MEMBERS(58) LC_TIE_MEMBERS(59) LC_TIE_MEMBERS(60) LC_TIE_MEMBERS(61) LC_TIE_MEMBERS(62) LC_TIE_MEMBERS(63) LC_TIE_MEMBERS(64)
  { return std::tuple<>(); }
  // clang-format on
}

#undef LC_TIE_MEMBERS

// f(member) for every member of the record, in declaration order.
template <typename T, typename F>
void ForEachMember(T& record, F&& f) {
  std::apply([&](auto&... member) { (f(member), ...); }, Tie(record));
}

// f(index, member of a, member of b) for every member of two records of one type.
template <typename T, typename F>
void ForEachMemberPair(T& a, T& b, F&& f) {
  auto left = Tie(a);
  auto right = Tie(b);
  [&]<size_t... I>(std::index_sequence<I...>) { (f(I, std::get<I>(left), std::get<I>(right)), ...); }
  (std::make_index_sequence<std::tuple_size_v<decltype(left)>>{});
}

}  // namespace record_members
