/* A stand-in libmpv: it has the entry points' names only (nothing calls
 * them). Built without mpv_error_string it is an incomplete library, which
 * the player must refuse. */
#define STUB(name) \
    void name(void); \
    void name(void) {}

STUB(mpv_create)
STUB(mpv_initialize)
STUB(mpv_destroy)
STUB(mpv_terminate_destroy)
STUB(mpv_set_option)
STUB(mpv_set_option_string)
STUB(mpv_command)
STUB(mpv_command_async)
STUB(mpv_command_string)
STUB(mpv_set_property)
STUB(mpv_set_property_string)
STUB(mpv_get_property)
STUB(mpv_get_property_string)
STUB(mpv_observe_property)
STUB(mpv_wait_event)
STUB(mpv_free)
STUB(mpv_free_node_contents)
#ifndef STUB_INCOMPLETE
STUB(mpv_error_string)
#endif
