// The record-file store.
