// The organisation identity as the screens use it: its rules live in the domain, its storage in the store.
export * from '../domain/identity';
export { readStructure, saveStructure, STRUCTURE_KEY } from '../store/identity';
