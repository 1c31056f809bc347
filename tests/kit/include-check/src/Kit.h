// Stands for a header of the kit that displays may not include.
