#include <stdio.h>

static int twice(int x) { return 2 * x; }

int main(void)
{
    int a[] = {1, {2, 3}};
    if (twice(a[0]) > 1) {
        printf("{%d}\n", a[0]);
    } else {
        return 1;
    }
    return 0;
}
