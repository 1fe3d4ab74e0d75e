/*
 * quillet._quillet: bits2int, int2bits and Layout for Python, over the
 * functions of quillet_inline.h, in the manner of CPython's _struct module.
 *
 * Every access to a buffer is a call of quillet_bits2int or
 * quillet_int2bits: this module adds the checks that the library leaves to
 * its caller (argument ranges, the buffer's kind and bounds) and the
 * exceptions that name the argument at fault, never other results or other
 * bytes. Each check comes before the first access, so a call that raises
 * has touched no byte of the buffer. The module keeps no state and holds
 * the GIL from a call's start to its end.
 *
 * The hot paths take their arguments as a vector (METH_FASTCALL), convert
 * an exact int without a conversion protocol, check the bounds once per
 * call, reach each field of a layout through a switch on its shape and fill
 * the result tuple directly.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>
#if PY_VERSION_HEX < 0x030B0000
#  include <longintrepr.h> /* the digits of an int, which Python.h includes from 3.11 on */
#endif

#include <stdint.h>

#include "quillet_inline.h"

#define U32_MAX 0xFFFFFFFFull

#if defined(__GNUC__) || defined(__clang__)
#  define ALWAYS_INLINE inline __attribute__((always_inline))
#else
#  define ALWAYS_INLINE inline
#endif

/* ---- Arguments ---------------------------------------------------------
 * Each converter takes the name of the function and of the argument for
 * its message (`index` >= 0 names the value of that index instead), returns
 * 0 with the value stored, or -1 with TypeError (not an integer) or
 * OverflowError (out of range) set. Integers are ints or objects with
 * __index__, as for struct. */

static void name_argument(char *out, size_t size, const char *name, Py_ssize_t index)
{
    if (index < 0)
        PyOS_snprintf(out, size, "%s", name);
    else
        PyOS_snprintf(out, size, "%s[%zd]", name, index);
}

/* ARG as an int, through __index__ (a new reference), or NULL with
 * TypeError naming ARGUMENT when it is no integer. */
static PyObject *as_index(PyObject *arg, const char *func, const char *argument)
{
    if (!PyLong_Check(arg) && !PyIndex_Check(arg)) {
        PyErr_Format(PyExc_TypeError, "%s(): %s must be an integer, not '%.200s'", func, argument,
                     Py_TYPE(arg)->tp_name);
        return NULL;
    }
    return PyNumber_Index(arg);
}

/* The slow path of as_unsigned: any other int, any other object. */
static int as_unsigned_slow(PyObject *arg, unsigned long long max, const char *func, const char *name,
                            Py_ssize_t index, unsigned long long *out)
{
    char argument[64];
    PyObject *number;
    unsigned long long value;

    if (PyLong_CheckExact(arg)) {
        int overflow;
        long long exact = PyLong_AsLongLongAndOverflow(arg, &overflow);
        if (exact >= 0 && (unsigned long long)exact <= max) {
            *out = (unsigned long long)exact;
            return 0;
        }
    }
    name_argument(argument, sizeof argument, name, index);
    number = as_index(arg, func, argument);
    if (number == NULL)
        return -1;
    value = PyLong_AsUnsignedLongLong(number); /* OverflowError if negative or too large */
    if ((value == (unsigned long long)-1 && PyErr_Occurred()) || value > max) {
        if (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_OverflowError)) {
            Py_DECREF(number);
            return -1;
        }
        PyErr_Clear();
        PyErr_Format(PyExc_OverflowError, "%s(): %s must be 0 to %llu, not %R", func, argument, max, number);
        Py_DECREF(number);
        return -1;
    }
    Py_DECREF(number);
    *out = value;
    return 0;
}

/* Whether `arg`, an exact int, is of one digit (below 2^30 in magnitude,
 * or 2^15 where digits have 15 bits), and then its value: the test that
 * takes the fields of most records without a call. */
static inline int small_int(PyObject *arg, long *value)
{
#if PY_VERSION_HEX >= 0x030C0000
    if (!PyUnstable_Long_IsCompact((PyLongObject *)arg))
        return 0;
    *value = (long)PyUnstable_Long_CompactValue((PyLongObject *)arg);
    return 1;
#else
    Py_ssize_t size = Py_SIZE(arg); /* the number of digits, negative for a negative int */
    if (size < -1 || size > 1)
        return 0;
    if (size == 0) { /* whose digit may be undefined */
        *value = 0;
        return 1;
    }
    *value = (long)size * (long)((PyLongObject *)arg)->ob_digit[0];
    return 1;
#endif
}

/* Whether `arg`, an exact int, is 0 to 2^60 - 1 and of at most two digits
 * (the digits of 3.9 to 3.11's ints), or of one (3.12 on: a compact int),
 * and then its value: the test that takes the values of most fields
 * without a call. */
static inline int small_unsigned(PyObject *arg, unsigned long long *value)
{
#if PY_VERSION_HEX >= 0x030C0000
    long small;
    if (!small_int(arg, &small) || small < 0)
        return 0;
    *value = (unsigned long long)small;
    return 1;
#else
    const digit *digits = ((PyLongObject *)arg)->ob_digit;
    switch (Py_SIZE(arg)) { /* the number of digits, negative for a negative int */
    case 0: /* whose digit may be undefined */
        *value = 0;
        return 1;
    case 1:
        *value = digits[0];
        return 1;
    case 2:
        *value = digits[0] | (unsigned long long)digits[1] << PyLong_SHIFT;
        return 1;
    default:
        return 0;
    }
#endif
}

/* An integer from 0 to max (at most 2^64 - 1), inline for small_unsigned's. */
static ALWAYS_INLINE int as_unsigned(PyObject *arg, unsigned long long max, const char *func, const char *name,
                                     Py_ssize_t index, unsigned long long *out)
{
    unsigned long long value;
    if (PyLong_CheckExact(arg) && small_unsigned(arg, &value) && value <= max) {
        *out = value;
        return 0;
    }
    return as_unsigned_slow(arg, max, func, name, index, out);
}

static ALWAYS_INLINE int as_u32(PyObject *arg, const char *func, const char *name, Py_ssize_t index, uint32_t *out)
{
    unsigned long long value;
    if (as_unsigned(arg, U32_MAX, func, name, index, &value) < 0)
        return -1;
    *out = (uint32_t)value;
    return 0;
}

/* An int32 (a width); out of its range, OverflowError. */
static int as_i32_slow(PyObject *arg, const char *func, const char *name, int32_t *out)
{
    PyObject *number;
    long long value;
    int overflow;

    number = as_index(arg, func, name);
    if (number == NULL)
        return -1;
    value = PyLong_AsLongLongAndOverflow(number, &overflow);
    if (value == -1 && PyErr_Occurred()) {
        Py_DECREF(number);
        return -1;
    }
    if (overflow || value < INT32_MIN || value > INT32_MAX) {
        PyErr_Format(PyExc_OverflowError, "%s(): %s must be %ld to %ld, not %R", func, name,
                     (long)INT32_MIN, (long)INT32_MAX, number);
        Py_DECREF(number);
        return -1;
    }
    Py_DECREF(number);
    *out = (int32_t)value;
    return 0;
}

static ALWAYS_INLINE int as_i32(PyObject *arg, const char *func, const char *name, int32_t *out)
{
    long value;
    if (PyLong_CheckExact(arg) && small_int(arg, &value)) { /* within int32 */
        *out = (int32_t)value;
        return 0;
    }
    return as_i32_slow(arg, func, name, out);
}

static PyObject *wrong_count(const char *func, const char *expected, Py_ssize_t given)
{
    PyErr_Format(PyExc_TypeError, "%s() takes %s, %zd given", func, expected, given);
    return NULL;
}

/* ---- Buffers -----------------------------------------------------------
 * A C-contiguous buffer (PyBUF_SIMPLE), writable for the writers. An object
 * that cannot export one raises TypeError that names the argument, with
 * the exporter's own exception as its cause. */

static void buffer_refused(PyObject *obj, int writable, const char *func)
{
#if PY_VERSION_HEX >= 0x030C0000
    PyObject *cause = PyErr_GetRaisedException();
#else
    PyObject *type, *cause, *traceback;
    PyErr_Fetch(&type, &cause, &traceback);
    PyErr_NormalizeException(&type, &cause, &traceback);
    if (traceback != NULL && cause != NULL)
        PyException_SetTraceback(cause, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
#endif
    PyErr_Format(PyExc_TypeError, "%s(): buffer must be a %sC-contiguous bytes-like object, not '%.200s'", func,
                 writable ? "writable " : "", Py_TYPE(obj)->tp_name);
    if (cause != NULL) {
#if PY_VERSION_HEX >= 0x030C0000
        PyObject *error = PyErr_GetRaisedException();
        PyException_SetCause(error, Py_NewRef(cause));
        PyException_SetContext(error, cause);
        PyErr_SetRaisedException(error);
#else
        PyObject *error_type, *error, *error_traceback;
        PyErr_Fetch(&error_type, &error, &error_traceback);
        PyErr_NormalizeException(&error_type, &error, &error_traceback);
        Py_INCREF(cause);
        PyException_SetCause(error, cause);
        PyException_SetContext(error, cause);
        PyErr_Restore(error_type, error, error_traceback);
#endif
    }
}

static int get_buffer(PyObject *obj, Py_buffer *view, int writable, const char *func)
{
    if (PyObject_GetBuffer(obj, view, writable ? PyBUF_WRITABLE : PyBUF_SIMPLE) == 0)
        return 0;
    buffer_refused(obj, writable, func);
    return -1;
}

/* A call's buffer: its bytes, and the export that holds them, if any. An
 * exact bytes (not for writing) or bytearray is taken as it is, without an
 * export: nothing can resize or free it while the call, which runs no
 * Python code once it has its bytes, holds the GIL. */
typedef struct {
    uint8_t *data;
    Py_ssize_t size;
    Py_buffer view; /* view.obj is NULL unless exported */
} Buffer;

static inline int buffer_take(PyObject *obj, Buffer *buffer, int writable, const char *func)
{
    if (PyByteArray_CheckExact(obj)) {
        buffer->data = (uint8_t *)PyByteArray_AS_STRING(obj);
        buffer->size = PyByteArray_GET_SIZE(obj);
        buffer->view.obj = NULL;
        return 0;
    }
    if (!writable && PyBytes_CheckExact(obj)) {
        buffer->data = (uint8_t *)PyBytes_AS_STRING(obj);
        buffer->size = PyBytes_GET_SIZE(obj);
        buffer->view.obj = NULL;
        return 0;
    }
    if (get_buffer(obj, &buffer->view, writable, func) < 0)
        return -1;
    buffer->data = (uint8_t *)buffer->view.buf;
    buffer->size = buffer->view.len;
    return 0;
}

static inline void buffer_give_back(Buffer *buffer)
{
    if (buffer->view.obj != NULL)
        PyBuffer_Release(&buffer->view);
}

/* IndexError for a field or record that runs past the buffer's end. */
static void out_of_bounds(const char *func, unsigned long long first_bit, unsigned long long bits, Py_ssize_t size)
{
    PyErr_Format(PyExc_IndexError, "%s(): %llu bits from bit %llu run past the end of the buffer of %zd bytes",
                 func, bits, first_bit, size);
}

/* ---- bits2int, int2bits ------------------------------------------------ */

/* Whether the bytes that bitCount (>= 1) bits at bitOffset cover, from byte
 * bitOffset / 8 to byte (bitOffset + bitCount - 1) / 8, are all inside a
 * buffer of `size` bytes. The sum fits in 64 bits. */
static inline int field_inside(uint32_t bitOffset, int32_t bitCount, Py_ssize_t size)
{
    return ((uint64_t)bitOffset + (uint64_t)bitCount + 7) / 8 <= (uint64_t)size;
}

PyDoc_STRVAR(bits2int_doc,
"bits2int(buffer, bit_offset, bit_count, /)\n--\n\n"
"The bit_count bits of buffer from bit bit_offset on, MSB first (bit 0 is\n"
"the top bit of byte 0), as the library's bits2int returns them: a signed\n"
"32-bit int, so that width 32 gives the field's bit pattern as a signed\n"
"number (mask with 0xFFFFFFFF for the unsigned value), a width above 32\n"
"its last 32 bits, and a width of 0 or less 0, reading no byte.\n\n"
"buffer: any C-contiguous bytes-like object (bytes, bytearray, memoryview,\n"
"array.array, mmap, a numpy array), else TypeError. bit_offset: 0 to\n"
"2**32 - 1, bit_count: -2**31 to 2**31 - 1, else OverflowError; not\n"
"integers: TypeError. A field whose bytes are not all inside the buffer:\n"
"IndexError, before any byte is read.");

static PyObject *bits2int(PyObject *module, PyObject *const *args, Py_ssize_t nargs)
{
    uint32_t bitOffset;
    int32_t bitCount, value;
    Buffer buffer;
    (void)module;

    if (nargs != 3)
        return wrong_count("bits2int", "3 arguments (buffer, bit_offset, bit_count)", nargs);
    if (as_u32(args[1], "bits2int", "bit_offset", -1, &bitOffset) < 0 ||
        as_i32(args[2], "bits2int", "bit_count", &bitCount) < 0)
        return NULL;
    if (buffer_take(args[0], &buffer, 0, "bits2int") < 0)
        return NULL;
    if (bitCount <= 0) {
        /* The library's 0, which reads no byte; the call would form an
         * address bitOffset / 8 bytes on, which may lie past the buffer. */
        value = 0;
    } else if (field_inside(bitOffset, bitCount, buffer.size)) {
        value = quillet_bits2int(buffer.data, bitOffset, bitCount);
    } else {
        out_of_bounds("bits2int", bitOffset, (unsigned long long)bitCount, buffer.size);
        buffer_give_back(&buffer);
        return NULL;
    }
    buffer_give_back(&buffer);
    return PyLong_FromLong(value);
}

PyDoc_STRVAR(int2bits_doc,
"int2bits(buffer, bit_offset, bit_count, value, /)\n--\n\n"
"Stores the low bit_count bits of value as the field of bit_count bits at\n"
"bit bit_offset of buffer, MSB first, by the library's rules, changing\n"
"exactly the bytes that its int2bits changes: the field's bits are ORed\n"
"into the byte that holds its first bit, each later byte that the field\n"
"covers is stored whole (bits after the field's end become 0), and\n"
"nothing after the first byte is stored when the field's later bits are\n"
"all 0. So fields stored in ascending order into a zeroed buffer pack.\n\n"
"buffer: a writable C-contiguous bytes-like object (bytearray, writable\n"
"memoryview, array.array, mmap, a numpy array), else TypeError (bytes,\n"
"read-only memoryview or mmap). bit_offset and value: 0 to 2**32 - 1,\n"
"bit_count: an int32, else OverflowError; bit_count outside 1 to 32:\n"
"ValueError; not integers: TypeError. A field whose bytes are not all\n"
"inside the buffer: IndexError. Every refusal leaves the buffer as it was.");

static PyObject *int2bits(PyObject *module, PyObject *const *args, Py_ssize_t nargs)
{
    uint32_t bitOffset, value;
    int32_t bitCount;
    Buffer buffer;
    (void)module;

    if (nargs != 4)
        return wrong_count("int2bits", "4 arguments (buffer, bit_offset, bit_count, value)", nargs);
    if (as_u32(args[1], "int2bits", "bit_offset", -1, &bitOffset) < 0 ||
        as_i32(args[2], "int2bits", "bit_count", &bitCount) < 0 ||
        as_u32(args[3], "int2bits", "value", -1, &value) < 0)
        return NULL;
    if (bitCount < 1 || bitCount > 32) {
        PyErr_Format(PyExc_ValueError, "int2bits(): bit_count must be 1 to 32, not %ld", (long)bitCount);
        return NULL;
    }
    if (buffer_take(args[0], &buffer, 1, "int2bits") < 0)
        return NULL;
    if (!field_inside(bitOffset, bitCount, buffer.size)) {
        out_of_bounds("int2bits", bitOffset, (unsigned long long)bitCount, buffer.size);
        buffer_give_back(&buffer);
        return NULL;
    }
    quillet_int2bits(buffer.data, bitOffset, bitCount, value);
    buffer_give_back(&buffer);
    Py_RETURN_NONE;
}

/* ---- Layout ------------------------------------------------------------
 * A field's offset from the layout's start is kept as a byte and a bit in
 * it, so that a field at `offset` bits into the buffer is the call at
 * buffer + offset / 8 + byte, bit offset % 8 + bit (0 to 14): the library's
 * own bytes for a position it can address (both name the same byte and bit),
 * and any offset within a buffer of any size. */

/* quillet_bits2int and quillet_int2bits at a field's shape, its start bit
 * (0 to 7) times 32 plus its width less 1: each case passes the start bit
 * and width as constants, which the functions compile to the field's own
 * loads, stores and shifts. A layout's fields are read and written so. */
#define CASES_(bit, action) \
    action(bit, 1) action(bit, 2) action(bit, 3) action(bit, 4) action(bit, 5) action(bit, 6) \
    action(bit, 7) action(bit, 8) action(bit, 9) action(bit, 10) action(bit, 11) action(bit, 12) \
    action(bit, 13) action(bit, 14) action(bit, 15) action(bit, 16) action(bit, 17) action(bit, 18) \
    action(bit, 19) action(bit, 20) action(bit, 21) action(bit, 22) action(bit, 23) action(bit, 24) \
    action(bit, 25) action(bit, 26) action(bit, 27) action(bit, 28) action(bit, 29) action(bit, 30) \
    action(bit, 31) action(bit, 32)
#define EVERY_SHAPE_(action) \
    CASES_(0, action) CASES_(1, action) CASES_(2, action) CASES_(3, action) \
    CASES_(4, action) CASES_(5, action) CASES_(6, action) CASES_(7, action)
#define SHAPE_(bit, count) ((bit) * 32 + (count) - 1)
#define READ_(bit, count) case SHAPE_(bit, count): return quillet_bits2int(start, bit, count);
#define WRITE_(bit, count) case SHAPE_(bit, count): quillet_int2bits(start, bit, count, value); return;

/* The field of `shape` (SHAPE_) whose start byte is `start`. */
static ALWAYS_INLINE int32_t read_shape(uint32_t shape, const uint8_t *start)
{
    switch (shape) {
    EVERY_SHAPE_(READ_)
    default:
        return 0; /* no shape of a layout's field */
    }
}

static ALWAYS_INLINE void write_shape(uint32_t shape, uint8_t *start, uint32_t value)
{
    switch (shape) {
    EVERY_SHAPE_(WRITE_)
    default:
        return; /* no shape of a layout's field */
    }
}

typedef struct {
    uint32_t byte;  /* the field's offset from the layout's start, in bytes */
    uint32_t bit;   /* and the bit in that byte: 0 to 7 */
    int32_t count;  /* the width: 1 to 32 */
    uint32_t slot;  /* the field's place in the fields as given, its values and results */
    uint32_t shape; /* SHAPE_(bit, count): its shape in a record that starts at a byte's first bit */
} Field;

typedef struct {
    PyObject_VAR_HEAD         /* ob_size: the number of fields */
    PyObject *fields;         /* the fields as given: a tuple of (bit_offset, bit_count) */
    unsigned long long bit_size; /* from the layout's start to the end of its last field */
    Field field[];            /* in ascending order of position, ties in the order given */
} LayoutObject;

static PyTypeObject LayoutType;
static PyTypeObject LayoutIterType;

/* Whether the layout's fields at `offset` bits are all inside a buffer of
 * `size` bytes: the bytes from offset / 8 to (offset + bit_size - 1) / 8,
 * counted without overflow. */
static inline int layout_inside(const LayoutObject *layout, unsigned long long offset, Py_ssize_t size)
{
    return offset / 8 + ((offset % 8) + layout->bit_size + 7) / 8 <= (unsigned long long)size;
}

/* The ints 0 to 255, the interpreter's own, taken once at import: values
 * of narrow fields come from here without a call. */
#define SMALL_INTS 256
static PyObject *small_ints[SMALL_INTS];

/* The int of value: a small one from the table, a larger one through
 * PyLong_FromLong where a long holds it, for its path for one digit, which
 * PyLong_FromUnsignedLong lacks before 3.12. */
static inline PyObject *from_u32(uint32_t value)
{
    if (value < SMALL_INTS) {
        PyObject *item = small_ints[value];
        Py_INCREF(item);
        return item;
    }
#if LONG_MAX > 0xFFFFFFFF
    return PyLong_FromLong((long)value);
#else
    return value <= LONG_MAX ? PyLong_FromLong((long)value) : PyLong_FromUnsignedLong(value);
#endif
}


/* The tuple of the layout's unsigned values whose start byte is `base` and
 * start bit `shift` (0 to 7), all of whose bytes are readable. */
static PyObject *unpack_at(const LayoutObject *layout, const uint8_t *base, uint32_t shift)
{
    Py_ssize_t i, n = Py_SIZE(layout);
    PyObject *result = PyTuple_New(n);
    if (result == NULL)
        return NULL;
    for (i = 0; i < n; i++) {
        const Field *f = &layout->field[i];
        uint32_t value, bit;
        PyObject *item;
        if (shift == 0) {
            value = (uint32_t)read_shape(f->shape, base + f->byte);
        } else {
            bit = shift + f->bit; /* 1 to 14 */
            value = (uint32_t)read_shape(SHAPE_(bit & 7, (uint32_t)f->count), base + f->byte + (bit >> 3));
        }
        item = from_u32(value);
        if (item == NULL) {
            Py_DECREF(result); /* frees the items filled in so far */
            return NULL;
        }
        PyTuple_SET_ITEM(result, f->slot, item);
    }
    return result;
}

static int compare_fields(const void *a, const void *b)
{
    const Field *x = a, *y = b;
    uint64_t px = (uint64_t)x->byte * 8 + x->bit, py = (uint64_t)y->byte * 8 + y->bit;
    if (px != py)
        return px < py ? -1 : 1;
    return x->slot < y->slot ? -1 : x->slot > y->slot; /* stable: ties keep the order given */
}

static PyObject *layout_new(PyTypeObject *type, PyObject *args, PyObject *kwargs)
{
    static char *names[] = {"fields", NULL};
    PyObject *given, *sequence, *fields = NULL;
    LayoutObject *self;
    Py_ssize_t i, n;
    unsigned long long bit_size = 0;

    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:Layout", names, &given))
        return NULL;
    sequence = PySequence_Fast(given, "Layout(): fields must be a sequence of (bit_offset, bit_count) pairs");
    if (sequence == NULL)
        return NULL;
    n = PySequence_Fast_GET_SIZE(sequence);
    if (n == 0 || n > (Py_ssize_t)U32_MAX) {
        PyErr_SetString(PyExc_ValueError, "Layout(): fields must hold at least one (bit_offset, bit_count) pair");
        goto fail;
    }
    self = (LayoutObject *)type->tp_alloc(type, n);
    fields = PyTuple_New(n);
    if (self == NULL || fields == NULL) {
        Py_XDECREF(self);
        goto fail;
    }
    for (i = 0; i < n; i++) {
        PyObject *pair = PySequence_Fast_GET_ITEM(sequence, i), *offsetObject, *countObject, *normal;
        uint32_t offset;
        int32_t count;
        if (!PyTuple_Check(pair) && !PyList_Check(pair)) {
            PyErr_Format(PyExc_TypeError, "Layout(): fields[%zd] must be a (bit_offset, bit_count) pair, not '%.200s'",
                         i, Py_TYPE(pair)->tp_name);
            goto fail_self;
        }
        if (PySequence_Fast_GET_SIZE(pair) != 2) {
            PyErr_Format(PyExc_TypeError, "Layout(): fields[%zd] must be a (bit_offset, bit_count) pair, not %zd items",
                         i, PySequence_Fast_GET_SIZE(pair));
            goto fail_self;
        }
        offsetObject = PySequence_Fast_GET_ITEM(pair, 0);
        countObject = PySequence_Fast_GET_ITEM(pair, 1);
        if (as_u32(offsetObject, "Layout", "bit_offset of fields", i, &offset) < 0 ||
            as_i32(countObject, "Layout", "bit_count of a field", &count) < 0)
            goto fail_self;
        if (count < 1 || count > 32) {
            PyErr_Format(PyExc_ValueError, "Layout(): the bit_count of fields[%zd] must be 1 to 32, not %ld", i,
                         (long)count);
            goto fail_self;
        }
        self->field[i].byte = offset / 8;
        self->field[i].bit = offset % 8;
        self->field[i].count = count;
        self->field[i].slot = (uint32_t)i;
        self->field[i].shape = SHAPE_(offset % 8, (uint32_t)count);
        if ((unsigned long long)offset + (unsigned long long)count > bit_size)
            bit_size = (unsigned long long)offset + (unsigned long long)count;
        normal = Py_BuildValue("(kl)", (unsigned long)offset, (long)count);
        if (normal == NULL)
            goto fail_self;
        PyTuple_SET_ITEM(fields, i, normal);
    }
    qsort(self->field, (size_t)n, sizeof self->field[0], compare_fields);
    self->fields = fields;
    self->bit_size = bit_size;
    Py_DECREF(sequence);
    return (PyObject *)self;

fail_self:
    Py_DECREF(self);
fail:
    Py_XDECREF(fields);
    Py_DECREF(sequence);
    return NULL;
}

static void layout_dealloc(LayoutObject *self)
{
    Py_XDECREF(self->fields);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

static Py_ssize_t layout_length(LayoutObject *self)
{
    return Py_SIZE(self);
}

static PyObject *layout_repr(LayoutObject *self)
{
    return PyUnicode_FromFormat("quillet.Layout(%R)", self->fields);
}

PyDoc_STRVAR(unpack_doc,
"unpack(buffer, offset=0)\n--\n\n"
"The tuple of the layout's fields, in the order given, read from the\n"
"record that starts offset bits into buffer, each an unsigned int of\n"
"its width (what bits2int returns, as 0 to 2**32 - 1). buffer: as for\n"
"bits2int. offset: 0 to 2**64 - 1, else OverflowError. A record whose\n"
"bytes are not all inside the buffer: IndexError, before any byte is read.");

static PyObject *layout_unpack(LayoutObject *self, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames)
{
    unsigned long long offset = 0;
    PyObject *offsetObject = NULL, *result;
    Buffer buffer;

    if (kwnames != NULL && PyTuple_GET_SIZE(kwnames) != 0) {
        PyObject *keyword = PyTuple_GET_ITEM(kwnames, 0);
        if (nargs != 1 || PyTuple_GET_SIZE(kwnames) != 1 || !PyUnicode_Check(keyword) ||
            PyUnicode_CompareWithASCIIString(keyword, "offset") != 0)
            return wrong_count("Layout.unpack", "buffer and at most an offset (offset=)", nargs);
        offsetObject = args[1];
    } else if (nargs == 2) {
        offsetObject = args[1];
    } else if (nargs != 1) {
        return wrong_count("Layout.unpack", "1 or 2 arguments (buffer, offset=0)", nargs);
    }
    if (offsetObject != NULL && as_unsigned(offsetObject, ULLONG_MAX, "Layout.unpack", "offset", -1, &offset) < 0)
        return NULL;
    if (buffer_take(args[0], &buffer, 0, "Layout.unpack") < 0)
        return NULL;
    if (!layout_inside(self, offset, buffer.size)) {
        out_of_bounds("Layout.unpack", offset, self->bit_size, buffer.size);
        buffer_give_back(&buffer);
        return NULL;
    }
    result = unpack_at(self, buffer.data + offset / 8, (uint32_t)(offset % 8));
    buffer_give_back(&buffer);
    return result;
}

PyDoc_STRVAR(pack_into_doc,
"pack_into(buffer, offset, *values)\n--\n\n"
"Stores one value per field (in the order the fields were given) into\n"
"the record that starts offset bits into buffer, as int2bits does: the\n"
"fields in ascending order of position, each by the library's writer's\n"
"rules (the low bit_count bits of its value; the byte that holds its\n"
"first bit ORed, later bytes stored whole), so that into a zeroed record\n"
"the fields pack. buffer: as for int2bits. offset: 0 to 2**64 - 1 and each\n"
"value 0 to 2**32 - 1, else OverflowError; not integers: TypeError; not one\n"
"value per field: TypeError. A record whose bytes are not all inside the\n"
"buffer: IndexError. Every value is checked before the first byte is\n"
"written, so every refusal leaves the buffer as it was.");

/* The values of a layout of up to this many fields are converted on the
 * stack; of a larger one, into memory of the call's own. */
#define STACK_VALUES 64

static PyObject *layout_pack_into(LayoutObject *self, PyObject *const *args, Py_ssize_t nargs)
{
    Py_ssize_t i, n = Py_SIZE(self);
    unsigned long long offset;
    uint32_t stackValues[STACK_VALUES], *values = stackValues, shift;
    const char *func = "Layout.pack_into";
    uint8_t *base;
    Buffer buffer;

    if (nargs != 2 + n) {
        PyErr_Format(PyExc_TypeError, "%s() takes the buffer, the offset and %zd values (one per field), %zd arguments given",
                     func, n, nargs);
        return NULL;
    }
    if (as_unsigned(args[1], ULLONG_MAX, func, "offset", -1, &offset) < 0)
        return NULL;
    if (n > STACK_VALUES) {
        values = PyMem_New(uint32_t, (size_t)n);
        if (values == NULL)
            return PyErr_NoMemory();
    }
    for (i = 0; i < n; i++) { /* values[i] for field[i], in the order of writing */
        uint32_t slot = self->field[i].slot;
        if (as_u32(args[2 + slot], func, "values", slot, &values[i]) < 0)
            goto fail;
    }
    if (buffer_take(args[0], &buffer, 1, func) < 0)
        goto fail;
    if (!layout_inside(self, offset, buffer.size)) {
        out_of_bounds(func, offset, self->bit_size, buffer.size);
        buffer_give_back(&buffer);
        goto fail;
    }
    base = buffer.data + offset / 8;
    shift = (uint32_t)(offset % 8);
    if (shift == 0) {
        for (i = 0; i < n; i++)
            write_shape(self->field[i].shape, base + self->field[i].byte, values[i]);
    } else {
        for (i = 0; i < n; i++) {
            const Field *f = &self->field[i];
            uint32_t bit = shift + f->bit; /* 1 to 14 */
            write_shape(SHAPE_(bit & 7, (uint32_t)f->count), base + f->byte + (bit >> 3), values[i]);
        }
    }
    buffer_give_back(&buffer);
    if (values != stackValues)
        PyMem_Free(values);
    Py_RETURN_NONE;

fail:
    if (values != stackValues)
        PyMem_Free(values);
    return NULL;
}

/* ---- Layout.iter_unpack ------------------------------------------------ */

typedef struct {
    PyObject_HEAD
    LayoutObject *layout;
    Py_buffer view;          /* held until the last record; view.obj NULL after */
    unsigned long long next; /* the offset of the next record, in bits */
    unsigned long long stride;
    unsigned long long left; /* records still to come */
} LayoutIterObject;

PyDoc_STRVAR(iter_unpack_doc,
"iter_unpack(buffer, stride)\n--\n\n"
"An iterator of unpack(buffer, k * stride) for k = 0, 1, ... over every\n"
"record that lies wholly inside the buffer, like struct.iter_unpack.\n"
"stride: the distance between records' starts in bits, 1 to 2**64 - 1.\n"
"The iterator holds the buffer (a bytearray cannot be resized meanwhile)\n"
"until its last record or its end; it reads each record as it yields it.");

static PyObject *layout_iter_unpack(LayoutObject *self, PyObject *const *args, Py_ssize_t nargs)
{
    const char *func = "Layout.iter_unpack";
    unsigned long long stride, bits;
    LayoutIterObject *it;

    if (nargs != 2)
        return wrong_count(func, "2 arguments (buffer, stride)", nargs);
    if (as_unsigned(args[1], ULLONG_MAX, func, "stride", -1, &stride) < 0)
        return NULL;
    if (stride == 0) {
        PyErr_Format(PyExc_ValueError, "%s(): stride must be 1 or more, not 0", func);
        return NULL;
    }
    it = PyObject_GC_New(LayoutIterObject, &LayoutIterType);
    if (it == NULL)
        return NULL;
    it->view.obj = NULL;
    Py_INCREF(self);
    it->layout = self;
    if (get_buffer(args[0], &it->view, 0, func) < 0) {
        it->view.obj = NULL;
        Py_DECREF(it);
        return NULL;
    }
    /* Record k lies inside when k * stride + bit_size <= bits. */
    bits = (unsigned long long)it->view.len <= ULLONG_MAX / 8 ? (unsigned long long)it->view.len * 8 : ULLONG_MAX;
    it->left = bits < self->bit_size ? 0 : (bits - self->bit_size) / stride + 1;
    it->next = 0;
    it->stride = stride;
    PyObject_GC_Track(it);
    return (PyObject *)it;
}

static void iter_release(LayoutIterObject *it)
{
    if (it->view.obj != NULL)
        PyBuffer_Release(&it->view);
    it->view.obj = NULL;
}

static void iter_dealloc(LayoutIterObject *it)
{
    PyObject_GC_UnTrack(it);
    iter_release(it);
    Py_XDECREF(it->layout);
    PyObject_GC_Del(it);
}

static int iter_traverse(LayoutIterObject *it, visitproc visit, void *arg)
{
    Py_VISIT(it->layout);
    Py_VISIT(it->view.obj);
    return 0;
}

static PyObject *iter_next(LayoutIterObject *it)
{
    PyObject *result;
    if (it->left == 0) {
        iter_release(it);
        return NULL;
    }
    result = unpack_at(it->layout, (const uint8_t *)it->view.buf + it->next / 8, (uint32_t)(it->next % 8));
    it->next += it->stride;
    if (--it->left == 0)
        iter_release(it);
    return result;
}

static PyObject *iter_length_hint(LayoutIterObject *it, PyObject *unused)
{
    (void)unused;
    return PyLong_FromUnsignedLongLong(it->left);
}

static PyMethodDef iter_methods[] = {
    {"__length_hint__", (PyCFunction)iter_length_hint, METH_NOARGS, NULL},
    {NULL, NULL, 0, NULL},
};

static PyTypeObject LayoutIterType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "quillet._quillet.LayoutIterator",
    .tp_basicsize = sizeof(LayoutIterObject),
    .tp_dealloc = (destructor)iter_dealloc,
    .tp_getattro = PyObject_GenericGetAttr,
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
    .tp_doc = "The iterator of Layout.iter_unpack.",
    .tp_traverse = (traverseproc)iter_traverse,
    .tp_iter = PyObject_SelfIter,
    .tp_iternext = (iternextfunc)iter_next,
    .tp_methods = iter_methods,
};

/* ---- The Layout type and the module ------------------------------------ */

static PyMethodDef layout_methods[] = {
    {"unpack", (PyCFunction)(void (*)(void))layout_unpack, METH_FASTCALL | METH_KEYWORDS, unpack_doc},
    {"pack_into", (PyCFunction)(void (*)(void))layout_pack_into, METH_FASTCALL, pack_into_doc},
    {"iter_unpack", (PyCFunction)(void (*)(void))layout_iter_unpack, METH_FASTCALL, iter_unpack_doc},
    {NULL, NULL, 0, NULL},
};

static PyMemberDef layout_members[] = {
    {"bit_size", T_ULONGLONG, offsetof(LayoutObject, bit_size), READONLY,
     "The record's size in bits: from the layout's start to the end of its last field."},
    {"fields", T_OBJECT, offsetof(LayoutObject, fields), READONLY,
     "The fields as given, a tuple of (bit_offset, bit_count) tuples."},
    {NULL, 0, 0, 0, NULL},
};

static PySequenceMethods layout_as_sequence = {
    .sq_length = (lenfunc)layout_length,
};

PyDoc_STRVAR(layout_doc,
"Layout(fields)\n--\n\n"
"A fixed record of bit fields, checked once: fields is a sequence of\n"
"(bit_offset, bit_count) pairs, each offset from the record's start, 0 to\n"
"2**32 - 1 (else OverflowError), each width 1 to 32 (else ValueError), in\n"
"any order; fields may overlap. At least one field. len(layout) is the\n"
"number of fields, layout.fields the fields as given, layout.bit_size the\n"
"record's size in bits (the end of its last field).\n\n"
"A record may start at any bit offset into a buffer of any size: a field\n"
"at position p is read and written as the library does it at buffer +\n"
"p // 8, bit p % 8, which are the library's bytes for every position it\n"
"can address. Each call checks that the whole record is inside the buffer\n"
"once, before any access.");

static PyTypeObject LayoutType = {
    PyVarObject_HEAD_INIT(NULL, 0)
    .tp_name = "quillet.Layout",
    .tp_basicsize = offsetof(LayoutObject, field),
    .tp_itemsize = sizeof(Field),
    .tp_dealloc = (destructor)layout_dealloc,
    .tp_repr = (reprfunc)layout_repr,
    .tp_as_sequence = &layout_as_sequence,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = layout_doc,
    .tp_methods = layout_methods,
    .tp_members = layout_members,
    .tp_new = layout_new,
};

static PyMethodDef module_methods[] = {
    {"bits2int", (PyCFunction)(void (*)(void))bits2int, METH_FASTCALL, bits2int_doc},
    {"int2bits", (PyCFunction)(void (*)(void))int2bits, METH_FASTCALL, int2bits_doc},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT,
    .m_name = "quillet._quillet",
    .m_doc = "bits2int, int2bits and Layout over quillet_inline.h; import them from quillet.",
    .m_size = -1,
    .m_methods = module_methods,
};

PyMODINIT_FUNC PyInit__quillet(void)
{
    PyObject *m;
    int i;
    for (i = 0; i < SMALL_INTS; i++) {
        if (small_ints[i] == NULL && (small_ints[i] = PyLong_FromLong(i)) == NULL)
            return NULL;
    }
    if (PyType_Ready(&LayoutType) < 0 || PyType_Ready(&LayoutIterType) < 0)
        return NULL;
    m = PyModule_Create(&module);
    if (m == NULL)
        return NULL;
    Py_INCREF(&LayoutType);
    if (PyModule_AddObject(m, "Layout", (PyObject *)&LayoutType) < 0) {
        Py_DECREF(&LayoutType);
        Py_DECREF(m);
        return NULL;
    }
    return m;
}
