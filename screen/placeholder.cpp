// Removed once the framework lands.
