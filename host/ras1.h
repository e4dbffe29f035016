/*
 * Trace facility.
 *
 * Every traced function owns one static RAS1_Unit. At its start it takes the level flags
 * once: from RAS1_Sync when the unit's generation differs from RAS1_generation, else the
 * unit's stored flags. The facility's generation starts at 1 and units at 0, so the first
 * call of every function syncs; it moves on whenever the levels change.
 */
#ifndef HOST_RAS1_H
#define HOST_RAS1_H

#define RAS1_FLAG_DETAIL 0x01u
#define RAS1_FLAG_FLOW 0x40u
#define RAS1_FLAG_ERROR 0x80u

/* Event kinds of RAS1_Event. */
#define RAS1_EVENT_ENTRY 0
#define RAS1_EVENT_EXIT_RESULT 1 /* takes the int result as its variadic argument */
#define RAS1_EVENT_EXIT 2

#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RAS1_Unit {
    const char *name;    /* the unit name written with every line */
    const char *file;    /* source file of the owning function */
    unsigned flags;      /* level flags at the last sync */
    unsigned generation; /* facility generation at the last sync; 0 = never synced */
} RAS1_Unit;

/* Initialiser for a unit: RAS1_Unit unit = RAS1_UNIT_INIT("name"); */
#define RAS1_UNIT_INIT(unitName)                                                                   \
    {                                                                                              \
        (unitName), __FILE__, 0u, 0u                                                               \
    }

/* The facility's current generation. */
extern unsigned RAS1_generation;

/* Returns the current level flags and records them, with the generation, in the unit. */
unsigned RAS1_Sync(RAS1_Unit *unit);

/* Records an entry or exit event; kind RAS1_EVENT_EXIT_RESULT takes the int result. */
void RAS1_Event(RAS1_Unit *unit, int line, int kind, ...);

/* Records one formatted line. */
void RAS1_Printf(RAS1_Unit *unit, int line, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* Replaces the levels with a comma-separated list of flow, detail, error or all (null or
 * empty: nothing) and moves the generation on. Normally the levels come from HX_TRACE. */
void RAS1_SetLevels(const char *levels);

/* Redirects the lines to `path` (opened now, appended, under the rules HX_TRACE_FILE follows;
 * null: standard error). 0, or -1 when `path` cannot be used. Normally HX_TRACE_FILE. */
int RAS1_SetDestination(const char *path);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop

#endif /* HOST_RAS1_H */
