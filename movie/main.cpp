int movie_main();
int main() { return movie_main(); }
