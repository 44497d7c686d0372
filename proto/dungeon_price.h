// The rent of a dungeon, which the client shows before it asks and the local world
// charges: both must reach the same number. Header-only and free of the game library.
// Pure; any thread may call it.
#pragma once

namespace vesk {

// The price of a dungeon for n players, t hours, of kind k (below 100 a common one,
// 100 to 999 a couple's, 1000 to 1999 a sect's), a VIP renting or not; -1 for terms that
// are refused.
constexpr int DungeonPrice(int n, int t, int k, bool vip) {
    const bool marriage = k >= 100 && k <= 999;
    if (marriage && n > 2) return -1;
    if (vip) {
        if (n < 1 || n > 30 || t < 1 || t > 4) return -1;
        const int each = k < 100 ? 10000 : marriage ? 15000 : k <= 1999 ? 20000 : 0;
        return n * t * each;
    }
    if (n < 1 || n > 5 || t != 1) return -1;
    if (k < 100) return n * 20000;
    if (marriage) return n * 30000;
    if (k <= 1999) return t * n * 40000;
    return 0;
}

}  // namespace vesk
