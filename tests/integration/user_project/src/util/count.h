/* Declares the word counter and old_answer, both of which main.c calls. */
int count_words(const char* text);
int old_answer(void);
