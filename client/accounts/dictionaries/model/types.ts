export type DictionaryAudience = 'PUBLIC' | 'OWNER' | 'SERVICE_PROVIDER' | 'ADMIN';
export type DictionaryItemStatus = 'DRAFT' | 'ENABLED' | 'DISABLED';

export interface DictionaryItem {
  value: string;
  label: string;
  description: string | null;
  color: string | null;
  extra: Record<string, unknown>;
  sortOrder: number;
  status: DictionaryItemStatus | string;
  version: number;
}

export interface DictionaryDefinition {
  code: string;
  name: string;
  description: string | null;
  source: string;
  mutable: boolean;
  status: 'ENABLED' | 'DISABLED' | string;
  audiences: string[];
  sortOrder: number;
  version: number;
  items: DictionaryItem[];
}
