/* a { comment
   spanning } lines */ int x; // { not counted
char c = '{', d = '}', e = '\'';
int f() { /*/ { */ return c; } /**/ {
  /* still open at the end: { */ /*
