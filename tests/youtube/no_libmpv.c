/* Stands in for libmpv in the lib folder beside a test, where the player
   looks first: it lacks nearly everything, so the video engine counts as
   missing and YouTube items are fetched before they play. */
void mpv_create(void) {}
