void f()
{
		int y;
}
{{{ after ctrl-z
