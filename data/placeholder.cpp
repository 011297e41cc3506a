// Removed once the store lands.
