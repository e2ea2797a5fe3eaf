/* A byte ring buffer of 64 bytes; full when the next put would meet get. */
#ifndef RINGBUF_H
#define RINGBUF_H

struct ringbuf {
  unsigned char data[64];
  unsigned char put, get;
};

static inline void ringbuf_clear(struct ringbuf* r) { r->put = r->get = 0; }

static inline int ringbuf_put(struct ringbuf* r, unsigned char byte) {
  unsigned char next = (unsigned char)((r->put + 1) % sizeof r->data);
  if (next == r->get) return 0;
  r->data[r->put] = byte;
  r->put = next;
  return 1;
}

#endif
