// Stands for the contract header.
