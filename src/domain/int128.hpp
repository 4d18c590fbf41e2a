#pragma once
// 128-bit integers for intermediate products and quotients of money.

namespace tallowen {
__extension__ typedef __int128 int128;
__extension__ typedef unsigned __int128 uint128;
}  // namespace tallowen
