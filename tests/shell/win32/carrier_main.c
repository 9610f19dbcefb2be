/* A program that only carries a resource for the version tests to read. */
int main(void)
{
    return 0;
}
