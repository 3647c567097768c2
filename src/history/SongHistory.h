#pragma once
// The titles internet radio stations announce, kept in the database: the
// stream-title handling stores each with AddSongTitle.
#include "storage/Database.h"
