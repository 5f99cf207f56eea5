// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
struct point { int x, y; };
union u { struct { char a; } s; long l; };
enum color { RED, GREEN = '}', BLUE };
#define BEGIN {
#define END }
#define verify(x) x
